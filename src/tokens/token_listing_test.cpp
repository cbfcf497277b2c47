/*
 * Compares the listing's exact output for a small table and for an empty one.
 */
#include "tokens/token_listing.h"

#include <gtest/gtest.h>

#include "support/string_channel.h"

namespace tokensurvey {
namespace {

using testing::StringChannel;

TEST(TokenListingTest, CommaNameCommaAndTheMarksWithoutPadding) {
  StringChannel out;
  ReportStream report(out);
  // The empty name still gets a row, and the 22-byte name is written whole.
  ListSortedTokens(report, {{"", 0}, {"ABS", tmFun}, {"A_VERY_LONG_TOKEN_NAME", tmCmd | tmMx470}});
  report.Flush();
  EXPECT_EQ(out.bytes(),
            ",, ,  ,  , ,  , , \r\n"
            ",ABS, ,fP,  , ,  , , \r\n"
            ",A_VERY_LONG_TOKEN_NAME,C,  ,  , ,  , ,4\r\n");
}

TEST(TokenListingTest, EmptyTableWritesNothing) {
  StringChannel out;
  ReportStream report(out);
  ListSortedTokens(report, {});
  // Flushing a stream that was given nothing must not write either.
  report.Flush();
  EXPECT_TRUE(out.writes().empty());
}

}  // namespace
}  // namespace tokensurvey
