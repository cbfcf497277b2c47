#include "common/text_search.h"

#include <gtest/gtest.h>

#include <string>

namespace tokensurvey {
namespace {

std::size_t Find(const std::string& haystack, std::string_view text, char stop = '\x1a') {
  const char* hit = FindTextOrStop(haystack.data(), haystack.data() + haystack.size(), text, stop);
  return hit == haystack.data() + haystack.size() ? std::string::npos
                                                  : static_cast<std::size_t>(hit - haystack.data());
}

TEST(FindTextTest, AgreesWithStringFindAtEveryPlace) {
  for (const std::string_view text : {"{", "ab", "checkstring"}) {
    for (std::size_t size = 0; size < 80; ++size) {
      for (std::size_t at = 0; at + text.size() <= size; ++at) {
        std::string haystack(size, 'c');  // shares the first byte of "checkstring"
        haystack.replace(at, text.size(), text);
        EXPECT_EQ(Find(haystack, text), haystack.find(text)) << text << " " << size << " " << at;
      }
      const std::string none(size, 'c');
      EXPECT_EQ(Find(none, text), none.find(text));
    }
  }
}

TEST(FindTextTest, StopsAtTheStopByteWhenItComesFirst) {
  for (const std::string_view text : {"{", "ab", "checkstring"}) {
    for (std::size_t size = 1; size < 80; ++size) {
      for (std::size_t stop_at = 0; stop_at < size; ++stop_at) {
        std::string haystack(size, 'c');
        haystack[stop_at] = '\x1a';
        EXPECT_EQ(Find(haystack, text), stop_at) << text << " " << size << " " << stop_at;
        if (stop_at + 1 + text.size() <= size) {
          std::string before = haystack;
          before[stop_at] = 'c';
          before.replace(stop_at + 1, text.size(), text);
          before[before.size() - 1] = '\x1a';
          const std::size_t expected = std::min(before.find(text), before.size() - 1);
          EXPECT_EQ(Find(before, text), expected) << text << " " << size << " " << stop_at;
        }
      }
    }
  }
}

TEST(FindTextTest, NearMissesAndHighBytes) {
  EXPECT_EQ(Find("checkstrincheckstring", "checkstring"), 10U);
  EXPECT_EQ(Find(std::string(40, 'c') + "checkstrin", "checkstring"), std::string::npos);
  EXPECT_EQ(Find(std::string(33, '\xff') + "\xfe\xff", "\xfe\xff"), 33U);
  EXPECT_EQ(Find(std::string("a\0b", 3) + std::string(20, 'x') + std::string("\0b", 2),
                 std::string_view("\0b", 2)),
            1U);
}

}  // namespace
}  // namespace tokensurvey
