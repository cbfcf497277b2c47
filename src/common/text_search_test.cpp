#include "common/text_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text_search_variants.h"

namespace tokensurvey {

// Names the variant in test output.
void PrintTo(const SearchVariant& variant, std::ostream* out) { *out << variant.name; }

namespace {

// Turns the end pointer into npos, so that a miss here equals a miss of std::string::find. The two
// agree only while the haystack is free of the stop byte.
std::size_t Find(const std::string& haystack, std::string_view text, char stop = '\x1a') {
  const char* hit = FindTextOrStop(haystack.data(), haystack.data() + haystack.size(), text, stop);
  return hit == haystack.data() + haystack.size() ? std::string::npos
                                                  : static_cast<std::size_t>(hit - haystack.data());
}

// Sizes up to 79 put hits on both sides of the 16-, 32- and 64-byte marks. When size is below the
// length of the text, the inner loop has no turn and only the miss is checked.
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
        // Now the other order: the text goes in after stop_at and the stop byte moves to the last
        // place. A text reaching that far loses its last byte: with "ab", size 3 and stop_at 0,
        // "cab" becomes "ca" and the stop byte, so 2 is expected.
        if (stop_at + 1 + text.size() <= size) {
          std::string before = haystack;
          before[stop_at] = 'c';
          before.replace(stop_at + 1, text.size(), text);
          before[before.size() - 1] = '\x1a';
          // npos is the largest std::size_t, so std::min falls back to the stop byte's place when
          // the text was overwritten.
          const std::size_t expected = std::min(before.find(text), before.size() - 1);
          EXPECT_EQ(Find(before, text), expected) << text << " " << size << " " << stop_at;
        }
      }
    }
  }
}

TEST(FindTextTest, NearMissesAndHighBytes) {
  // The mismatch shows at place 10, which is also where the real text begins, so a search that
  // skipped past the mismatching byte would miss it.
  EXPECT_EQ(Find("checkstrincheckstring", "checkstring"), 10U);
  EXPECT_EQ(Find(std::string(40, 'c') + "checkstrin", "checkstring"), std::string::npos);
  EXPECT_EQ(Find(std::string(33, '\xff') + "\xfe\xff", "\xfe\xff"), 33U);
  // The lengths are spelled out because a literal taken as a C string would end at its first NUL.
  EXPECT_EQ(Find(std::string("a\0b", 3) + std::string(20, 'x') + std::string("\0b", 2),
                 std::string_view("\0b", 2)),
            1U);
}

// Every implementation on its own, each against the same cases and the same
// reference, so a path the dispatch does not pick on this processor (SSE2 on
// an AVX2 machine, the portable ones on x86) is tested here all the same.

constexpr char kStop = '\x1a';

// The first place that is the stop byte or where text begins, one place
// after another.
std::size_t FindByReference(std::string_view haystack, std::string_view text, char stop) {
  for (std::size_t at = 0; at < haystack.size(); ++at) {
    // Near the end substr returns a shorter piece, which compares unequal, so a text cut off there
    // is no hit. A stop byte inside the text does not hide it, because the text's first place is
    // reached earlier.
    if (haystack[at] == stop || haystack.substr(at, text.size()) == text) return at;
  }
  return std::string::npos;
}

class SearchVariantTest : public ::testing::TestWithParam<SearchVariant> {
 protected:
  // A skip in SetUp keeps the test body from running; without it, a variant this build lacks would
  // be called through a null pointer.
  void SetUp() override {
    if (!GetParam().missing.empty()) GTEST_SKIP() << GetParam().name << ": " << GetParam().missing;
  }

  // Searches a copy of haystack in a heap block of exactly its size, so that
  // the sanitizers catch a read past its end, starting at offset shift into
  // the block, so that vector loads meet every alignment.
  std::size_t Find(std::string_view haystack, std::string_view text, char stop = kStop,
                   std::size_t shift = 0) const {
    std::vector<char> block(shift + haystack.size());
    std::copy(haystack.begin(), haystack.end(), block.begin() + static_cast<std::ptrdiff_t>(shift));
    const char* begin = block.data() + shift;
    const char* end = begin + haystack.size();
    const char* hit = GetParam().functions.find(begin, end, text, stop);
    EXPECT_TRUE(hit >= begin && hit <= end);
    // The search for the text alone, where the variant has one, in the same
    // block: it finds the text whatever stop bytes come before it.
    if (GetParam().functions.find_text != nullptr) {
      const char* alone = GetParam().functions.find_text(begin, end, text);
      const std::size_t expected = haystack.find(text);
      EXPECT_EQ(alone, expected == std::string::npos ? end : begin + expected)
          << "text alone: " << text << " in " << haystack.size() << " bytes";
    }
    return hit == end ? std::string::npos : static_cast<std::size_t>(hit - begin);
  }
};

// The haystack owns its bytes because some are put together at run time. The text is only a view,
// so it must point at something that outlives the case, as a string literal does.
struct SearchCase {
  std::string_view name;
  std::string haystack;
  std::string_view text;
  std::size_t expected;  // std::string::npos: neither found
};

std::vector<SearchCase> SearchCases() {
  const std::size_t none = std::string::npos;
  const std::string block(300 * 1024, 'c');  // longer than a read block, 'c' everywhere
  return {
      {"empty", "", "checkstring", none},
      {"shorter than the text", "check", "checkstring", none},
      {"shorter than the text, with a stop byte", "ch\x1a", "checkstring", 2},
      {"only a stop byte", "\x1a", "{", 0},
      {"text at the start", "checkstring(p, x)", "checkstring", 0},
      {"text at the very end", "  if (checkstring", "checkstring", 6},
      {"text cut off by the end", "  if (checkstrin", "checkstring", none},
      {"first and last byte right, middle wrong", "cXXXXXXXXXg checkstring", "checkstring", 12},
      {"near miss, then the text", "checkstrincheckstring", "checkstring", 10},
      {"overlapping starts", "aaab", "aab", 1},
      {"stop byte before the text", "abc\x1a checkstring", "checkstring", 3},
      {"stop byte right after the text", "x checkstring\x1a", "checkstring", 2},
      {"stop byte inside a near miss", "check\x1atring checkstring", "checkstring", 5},
      {"text holding the stop byte", "xx{\x1a}", "{\x1a}", 2},
      {"text beginning with the stop byte", "xx\x1a}", "\x1a}", 2},
      // "{" is the rare byte the AVX2 search tests at every place, and the
      // stop byte stands between the place and it.
      {"stop byte inside the text, before the byte tested first",
       std::string(40, 'x') + "a\x1a{" + std::string(40, 'x'), "a\x1a{", 40},
      {"the same at the first place", "a\x1a{" + std::string(60, 'x'), "a\x1a{", 0},
      {"single byte", "int main(void) {", "{", 15},
      {"single byte missing", "int main(void);", "{", none},
      {"high bytes", std::string(33, '\xff') + "\xfe\xff", "\xfe\xff", 33},
      {"NUL bytes", std::string("a\0b", 3) + std::string(20, 'x') + std::string("\0b", 2),
       std::string_view("\0b", 2), 1},
      {"NUL as the stop byte's neighbour", std::string(40, '\0') + "{", "{", 40},
      {"the rarest byte everywhere", std::string(5000, 'k') + "checkstring", "checkstring", 5000},
      {"long block, text at its end", block + "checkstring", "checkstring", block.size()},
      {"long block, stop byte at its end", block + "\x1a", "checkstring", block.size()},
      {"long block, nothing", block, "checkstring", none},
  };
}

TEST_P(SearchVariantTest, FindsWhatTheCaseTableSays) {
  for (const SearchCase& c : SearchCases()) {
    // Fatal, unlike the check below it: if the table and the reference disagree, the expected
    // offset is in doubt and no variant should be judged by it.
    ASSERT_EQ(FindByReference(c.haystack, c.text, kStop), c.expected) << c.name << " (reference)";
    EXPECT_EQ(Find(c.haystack, c.text), c.expected) << c.name;
  }
}

TEST_P(SearchVariantTest, AgreesWithTheReferenceAtEveryPlaceAndAlignment) {
  for (const std::string_view text : {"{", "ab", "checkstring", "sstring", "kk"}) {
    for (std::size_t size = 0; size < 100; ++size) {
      for (std::size_t at = 0; at + text.size() <= size; ++at) {
        std::string haystack(size, 'c');  // shares the first byte of "checkstring"
        haystack.replace(at, text.size(), text);
        // Tries the shifts 0, 7, 14, 21 and 28.
        for (std::size_t shift = 0; shift < 32; shift += 7) {
          EXPECT_EQ(Find(haystack, text, kStop, shift), FindByReference(haystack, text, kStop))
              << text << " " << size << " " << at << " " << shift;
        }
      }
      // The filler must not make the text by itself before stop_at: "kk" in a run of 'k' would be
      // found at 0, so that text gets 'c' instead. The text placed right after the stop byte
      // tempts a search that looks for the text first.
      for (std::size_t stop_at = 0; stop_at < size; ++stop_at) {
        // The rarest byte of "checkstring", where it does not make the text.
        std::string haystack(size, text.find_first_not_of('k') == std::string::npos ? 'c' : 'k');
        haystack[stop_at] = kStop;
        if (stop_at + 1 + text.size() <= size) haystack.replace(stop_at + 1, text.size(), text);
        EXPECT_EQ(Find(haystack, text), stop_at) << text << " " << size << " " << stop_at;
      }
    }
  }
}

// Around the edges of the steps, where a search changes from one step to
// the next: steps that grow from one vector of 32 places to 16 vectors
// (after 32, 96, 224 and 480 places, then every 512), steps that shrink
// again for the places left, and a last vector that overlaps places
// already looked at; a longer text has fewer places than bytes. The text
// and the stop byte at every place, the last byte of the block included. The one-byte texts take
// each path of a one-byte search: a byte that shares no low four bits with the stop byte, one that
// shares them ("*" and byte 26), one above 127, and the stop byte itself.
TEST_P(SearchVariantTest, AgreesWithTheReferenceAroundTheStepEdges) {
  for (const std::string_view text : {"{", "*", "\xfe", "\x1a", "checkstring", "ck"}) {
    for (const std::size_t size :
         {31U,  32U,  33U,  95U,  96U,  97U,  106U, 107U, 127U,  128U, 129U, 138U,
          139U, 160U, 161U, 223U, 224U, 225U, 234U, 235U, 255U,  256U, 257U, 300U,
          479U, 480U, 481U, 490U, 491U, 991U, 992U, 993U, 1002U, 1003U}) {
      for (std::size_t at = 0; at + text.size() <= size; ++at) {
        std::string haystack(size, 'c');
        haystack.replace(at, text.size(), text);
        for (std::size_t shift = 0; shift < 32; shift += 13) {
          EXPECT_EQ(Find(haystack, text, kStop, shift), FindByReference(haystack, text, kStop))
              << text << " " << size << " " << at << " " << shift;
        }
      }
      for (std::size_t stop_at = 0; stop_at < size; ++stop_at) {
        std::string haystack(size, 'c');
        haystack[stop_at] = kStop;
        EXPECT_EQ(Find(haystack, text), FindByReference(haystack, text, kStop))
            << text << " " << size << " stop at " << stop_at;
      }
    }
  }
}

TEST_P(SearchVariantTest, AgreesWithTheReferenceOnRandomBytes) {
  // Few distinct bytes, so near misses and hits are frequent.
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1103515245U + 12345U;
    return state >> 16;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string haystack(next() % 400, ' ');
    for (char& byte : haystack) byte = "chkg\x1a"[next() % (round % 2 == 0 ? 4 : 5)];
    for (const std::string_view text : {"ck", "hkg", "kcgh", "c", "\x1a"}) {
      EXPECT_EQ(Find(haystack, text), FindByReference(haystack, text, kStop))
          << text << " in " << haystack;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, SearchVariantTest, ::testing::ValuesIn(SearchVariants()),
                         [](const ::testing::TestParamInfo<SearchVariant>& info) {
                           // The name becomes part of the test's name, where GoogleTest accepts
                           // only letters, digits and underscores and wants no duplicates.
                           return std::string(info.param.name);
                         });

TEST(SearchVariantsTest, TheMemchrOneRunsEverywhere) {
  const std::vector<SearchVariant> variants = SearchVariants();
  const auto memchr_search = std::find_if(
      variants.begin(), variants.end(), [](const SearchVariant& v) { return v.name == "memchr"; });
  ASSERT_NE(memchr_search, variants.end());
  EXPECT_TRUE(memchr_search->Built());
  EXPECT_TRUE(memchr_search->missing.empty());
  for (const SearchVariant& variant : variants) {
    EXPECT_EQ(!variant.Built(), variant.missing.starts_with("not built")) << variant.name;
  }
}

TEST(SearchVariantsTest, FirstRunningSearchIsTheFirstListedThatRunsHere) {
  const std::vector<SearchVariant> variants = SearchVariants();
  const auto first = std::find_if(variants.begin(), variants.end(),
                                  [](const SearchVariant& v) { return v.missing.empty(); });
  ASSERT_NE(first, variants.end());
  EXPECT_TRUE(FirstRunningSearch() == first->functions) << first->name;
}

}  // namespace
}  // namespace tokensurvey
