/*
 * Checks CutQuoted on held lines by turning the returned range back into text and comparing that
 * with the expected text or its absence.
 */
#include "common/cut_quoted.h"

#include <gtest/gtest.h>

namespace tokensurvey {
namespace {

struct CutCase {
  std::string_view line;
  std::optional<std::string_view> text;
};

TEST(CutQuotedTest, TakesTheTextBetweenTheFirstTwoQuotes) {
  // The last line is given its size, 5, because a view made from the bare literal would end at the
  // null byte.
  const CutCase cases[] = {
      {"", std::nullopt},
      {"no quotes at all", std::nullopt},
      {"only \"one quote", std::nullopt},
      {"\"\"", ""},  // empty, which is not "none"
      {"x \"\" y", ""},
      {"{ \"PRINT\", T_CMD }", "PRINT"},
      {"\"a\" \"b\"", "a"},  // the first pair only
      {"ends with a quote\"", std::nullopt},
      {"\"starts\" here", "starts"},
      {std::string_view("\"a\0b\"", 5), std::string_view("a\0b", 3)},
  };
  for (const CutCase& c : cases) {
    const std::optional<LineRange> range = CutQuoted(c.line);
    std::optional<std::string_view> text;
    // Without a range, text keeps no value, which does not compare equal to an empty text.
    if (range) text = c.line.substr(range->offset, range->size);
    EXPECT_EQ(text, c.text) << c.line;
  }
}

}  // namespace
}  // namespace tokensurvey
