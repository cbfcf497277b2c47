/*
 * Runs the same checks over each implementation that LineBreakVariants lists. Two bytewise loops
 * give the expected offsets, and the fixture turns a variant's pointer results into offsets that
 * can be compared with them. A table of hand-worked cases checks the loops themselves first. An
 * exhaustive sweep of short inputs and a run of pseudo-random ones then rely on them. A last test,
 * outside the fixture, ties FirstRunningLineBreakSearch to the order of the list.
 */
#include "input/line_break_variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tokensurvey {

// Names the variant in test output.
void PrintTo(const LineBreakVariant& variant, std::ostream* out) { *out << variant.name; }

namespace {

// Every implementation on its own, each against the same cases and the same
// reference, so the memchr one is tested on x86 too.

std::size_t FindLineBreakByReference(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\x1a') return at;
  }
  return bytes.size();
}

// Looks only at bytes before at, so a position on a break belongs to the line that break ends:
// "abc\r" from 3 gives 0. A 26 is stepped over, since it ends the file but starts no line.
std::size_t StartOfLineByReference(std::string_view bytes, std::size_t at) {
  while (at != 0 && bytes[at - 1] != '\n' && bytes[at - 1] != '\r') --at;
  return at;
}

class LineBreakVariantTest : public ::testing::TestWithParam<LineBreakVariant> {
 protected:
  void SetUp() override {
    // A row this build lacks holds null functions; skipping in SetUp keeps the test body from
    // calling them.
    if (!GetParam().missing.empty()) GTEST_SKIP() << GetParam().name << ": " << GetParam().missing;
  }

  // Each search runs on a copy in a heap block of exactly its size, so that
  // the sanitizers catch a read outside it, at offset shift into the block,
  // so that vector loads meet every alignment.
  struct Copy {
    Copy(std::string_view bytes, std::size_t shift) : block(shift + bytes.size()) {
      std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(shift));
      begin = block.data() + shift;
    }
    std::vector<char> block;
    const char* begin;
  };

  // The result is an offset from copy.begin, so it does not depend on shift and stays meaningful
  // once the copy is freed.
  std::size_t FindLineBreak(std::string_view bytes, std::size_t shift = 0) const {
    const Copy copy(bytes, shift);
    return static_cast<std::size_t>(
        GetParam().functions.find_line_break(copy.begin, copy.begin + bytes.size()) - copy.begin);
  }

  std::size_t StartOfLine(std::string_view bytes, std::size_t at, std::size_t shift = 0) const {
    const Copy copy(bytes, shift);
    return static_cast<std::size_t>(
        GetParam().functions.start_of_line(copy.begin, copy.begin + at) - copy.begin);
  }
};

// The two searches of a row are independent: line_start belongs to from, not to first_break. In
// "ab\ncd" the forward search stops at 2, while the one back from 5 stops at 3.
struct BreakCase {
  std::string_view name;
  std::string bytes;
  std::size_t first_break;  // bytes.size() when there is none
  std::size_t from;         // where the search back to the line's start begins
  std::size_t line_start;
};

std::vector<BreakCase> BreakCases() {
  // Also long enough for FindLineBreakMemchr's window to double from 64 bytes up to its limit of
  // 64 KiB and stay there.
  const std::string long_line(300 * 1024, 'x');  // longer than a read block
  const std::string cr_lines = [] {
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += "line\r";
    return lines;
  }();
  return {
      {"empty", "", 0, 0, 0},
      {"no break", "abc", 3, 3, 0},
      {"LF", "ab\ncd", 2, 5, 3},
      {"CR", "ab\rcd", 2, 5, 3},
      {"26", "ab\x1a\ncd", 2, 6, 4},
      {"CR before LF", "ab\r\ncd", 2, 6, 4},
      {"LF before CR", "ab\n\rcd", 2, 4, 4},
      {"26 before LF", "abcd\x1a\n", 4, 4, 0},
      {"break first", "\nabc", 0, 1, 1},
      {"break last", "abc\r", 3, 3, 0},
      {"start of line just after a break", "ab\ncd", 2, 3, 3},
      {"NUL and high bytes are no breaks", std::string("\0\xff\x0b\x0c\x1b", 5) + "\n", 5, 5, 0},
      {"long line, then LF", long_line + "\n", long_line.size(), long_line.size(), 0},
      {"long line after LF", "\n" + long_line, 0, long_line.size() + 1, 1},
      {"lines ending in CR alone", cr_lines, 4, cr_lines.size() - 2, cr_lines.size() - 5},
      {"a 26 far into a long line", long_line + "\x1a", long_line.size(), 10, 0},
  };
}

TEST_P(LineBreakVariantTest, FindsWhatTheCaseTableSays) {
  for (const BreakCase& c : BreakCases()) {
    // The references are asserted first, so a wrong row stops the test before a variant is
    // measured against it.
    ASSERT_EQ(FindLineBreakByReference(c.bytes), c.first_break) << c.name << " (reference)";
    ASSERT_EQ(StartOfLineByReference(c.bytes, c.from), c.line_start) << c.name << " (reference)";
    EXPECT_EQ(FindLineBreak(c.bytes), c.first_break) << c.name;
    EXPECT_EQ(StartOfLine(c.bytes, c.from), c.line_start) << c.name;
  }
}

TEST_P(LineBreakVariantTest, AgreesWithTheReferenceAtEveryPlaceAndAlignment) {
  for (const char line_break : {'\n', '\r', '\x1a'}) {
    // Size 69 takes the SSE2 search through four vector steps and five single bytes, and the
    // memchr one past its first window of 64.
    for (std::size_t size = 0; size < 70; ++size) {
      for (std::size_t at = 0; at < size; ++at) {
        std::string bytes(size, 'a');
        bytes[at] = line_break;
        for (std::size_t shift = 0; shift < 16; shift += 5) {
          EXPECT_EQ(FindLineBreak(bytes, shift), at) << size << " " << at << " " << shift;
        }
        const Copy copy(bytes, size % 16);
        // from == size is included: the search back may begin at the end of the bytes.
        for (std::size_t from = 0; from <= size; ++from) {
          EXPECT_EQ(GetParam().functions.start_of_line(copy.begin, copy.begin + from),
                    copy.begin + StartOfLineByReference(bytes, from))
              << size << " " << at << " " << from;
        }
      }
    }
  }
}

TEST_P(LineBreakVariantTest, AgreesWithTheReferenceOnRandomBytes) {
  // The fixed seed makes every run meet the same bytes, so a reported round can be reproduced.
  std::uint32_t state = 54321;
  const auto next = [&state] {
    state = state * 1103515245U + 12345U;
    // The low bits of such a generator repeat after short periods, so the upper 16 are used.
    return state >> 16;
  };
  for (int round = 0; round < 3000; ++round) {
    // Breaks rare in some rounds and frequent in others, so both short and
    // long searches are met.
    std::string bytes(next() % 3000, 'a');
    // A spread of 1 makes every byte a break; 500 makes about one in 500.
    const unsigned spread = 1 + next() % 500;
    for (char& byte : bytes) {
      if (next() % spread == 0) byte = "\n\r\x1a"[next() % 3];
    }
    EXPECT_EQ(FindLineBreak(bytes), FindLineBreakByReference(bytes)) << round;
    const std::size_t from = bytes.empty() ? 0 : next() % (bytes.size() + 1);
    EXPECT_EQ(StartOfLine(bytes, from), StartOfLineByReference(bytes, from)) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, LineBreakVariantTest,
                         ::testing::ValuesIn(LineBreakVariants()),
                         [](const ::testing::TestParamInfo<LineBreakVariant>& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST(LineBreakVariantsTest, FirstRunningSearchIsTheFirstListedThatRunsHere) {
  const std::vector<LineBreakVariant> variants = LineBreakVariants();
  const auto first = std::find_if(variants.begin(), variants.end(),
                                  [](const LineBreakVariant& v) { return v.missing.empty(); });
  ASSERT_NE(first, variants.end());
  EXPECT_TRUE(FirstRunningLineBreakSearch() == first->functions) << first->name;
}

}  // namespace
}  // namespace tokensurvey
