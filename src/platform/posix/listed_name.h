// The size of a name in a record that getdents64 wrote, measured without a
// look at every byte of the name.
#pragma once

#include <cstddef>  // and with it the C library's own macros

#if defined(__linux__) && defined(__GLIBC__)
#include <dirent.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace tokensurvey {

// Linux ends a record with the name's terminating zero and pads it to a
// multiple of eight bytes, so the zero lies in the record's last eight
// bytes, and is the first zero there once the bytes of the record's header
// among them are set aside. A record padded further (by a kernel that only
// emulates Linux) has its name measured whole. Inline, as it comes once a
// listed entry.
inline std::size_t ListedNameSize(const dirent64& entry) {
  constexpr std::size_t kNameAt = offsetof(dirent64, d_name);
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  const std::size_t last = entry.d_reclen - kWord;  // where the last eight bytes begin
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<const char*>(&entry) + last, kWord);
  if (last < kNameAt) {
    // A name of four bytes or less: the header's bytes made other than zero.
    const std::uint64_t header = (std::uint64_t{1} << (8 * (kNameAt - last))) - 1;
    bytes |= std::endian::native == std::endian::little
                 ? header
                 : ~(~std::uint64_t{0} >> (8 * (kNameAt - last)));
  }
  // The high bit of each byte that is zero, and of no other.
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  const std::uint64_t zeros = ~(((bytes & kLow7) + kLow7) | bytes | kLow7);
  const int bit = std::endian::native == std::endian::little ? std::countr_zero(zeros)
                                                             : std::countl_zero(zeros);
  const std::size_t size = last + static_cast<std::size_t>(bit) / 8 - kNameAt;
  // A kernel that pads its records further than Linux does (one that
  // emulates it, say) is told by the record's length or by a zero before
  // the end found: its names are measured whole.
  if (zeros == 0 || size == 0 || entry.d_name[size - 1] == '\0' ||
      entry.d_reclen != ((kNameAt + size + kWord) & ~(kWord - 1))) {
    return std::strlen(entry.d_name);
  }
  return size;
}

}  // namespace tokensurvey
#endif
