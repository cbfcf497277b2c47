#include "platform/posix/listed_name.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tokensurvey {
namespace {

// A record as a kernel writes it, name and zero then padding bytes up to
// a multiple of eight, and extra more bytes of padding.
std::vector<std::uint64_t> Record(const std::string& name, unsigned char padding,
                                  std::size_t extra) {
  constexpr std::size_t kNameAt = offsetof(dirent64, d_name);
  const std::size_t size = ((kNameAt + name.size() + 8) & ~std::size_t{7}) + extra;
  std::vector<std::uint64_t> words(size / 8 + 1);
  auto* bytes = reinterpret_cast<unsigned char*>(words.data());
  std::memset(bytes, padding, words.size() * 8);
  auto* entry = reinterpret_cast<dirent64*>(bytes);
  entry->d_ino = 1;
  entry->d_off = 1;
  entry->d_reclen = static_cast<unsigned short>(size);
  entry->d_type = DT_REG;
  std::memcpy(entry->d_name, name.data(), name.size());
  entry->d_name[name.size()] = '\0';
  return words;
}

std::size_t SizeOf(const std::vector<std::uint64_t>& record) {
  return ListedNameSize(*reinterpret_cast<const dirent64*>(record.data()));
}

// Linux's records whatever their padding holds, and records padded
// further, with zeros, as a kernel that emulates Linux may: every name of
// every length keeps its size.
TEST(ListedNameTest, EveryNameKeepsItsSizeAsLinuxPadsItOrFurther) {
  for (std::size_t length = 1; length <= 255; ++length) {
    const std::string name(length, 'n');
    for (const unsigned char padding : {0x00, 0xaa, 0xff}) {
      EXPECT_EQ(SizeOf(Record(name, padding, 0)), length) << length << " " << int{padding};
    }
    for (const std::size_t extra : {8U, 16U, 64U}) {
      EXPECT_EQ(SizeOf(Record(name, 0x00, extra)), length) << length << " padded " << extra;
    }
  }
}

}  // namespace
}  // namespace tokensurvey
#endif
