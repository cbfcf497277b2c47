/*
 * Feeds lines to HandleCLine and compares the complete report with the expected bytes, so an extra
 * heading or line end fails too. The report is collected in memory, and ScanLines starts each call
 * with a fresh state.
 */
#include "checks/c_file_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/report_stream.h"
#include "support/string_channel.h"

namespace tokensurvey {
namespace {

using testing::StringChannel;

std::string ScanLines(const std::vector<std::string_view>& lines) {
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  // One state serves all the lines, which lets the heading be written once for the file.
  for (const std::string_view line : lines) HandleCLine(state, "..\\Source\\b.c", line);
  // Pieces may still be held back in the stream, so bytes() is read only after this.
  report.Flush();
  return out.bytes();
}

TEST(CFileScanTest, SelectsLinesWhereTheWordComesBeforeTheFirstQuote) {
  struct Case {
    std::string_view line;
    std::string_view listed;  // empty: not selected
  };
  // In the mycheckstring2 line the word is found at offset 6, inside a longer name, and the quote
  // at 19, so it is selected.
  const Case cases[] = {
      {"if (checkstring(p, \"ELSE\")) {", " ,ELSE\r\n"},
      {"checkstring(\"A\") || checkstring(\"B\")", " ,A\r\n"},  // the first text only
      {"checkstring(p, \"\")", " ,\r\n"},
      {"checkstring(p, \"UNCLOSED", "checkstring(p, \"UNCLOSED\r\n"},  // the whole line
      {"x = mycheckstring2(\"IN\");", " ,IN\r\n"},
      {"/* checkstring \"COMMENT\" */", " ,COMMENT\r\n"},
      {"puts(\"x\"); checkstring(\"LATE\")", ""},  // a quote comes first
      {"CheckString(\"CASE\")", ""},
      {"checkstring(p)", ""},  // no quote at all
      {"", ""},
  };
  for (const Case& c : cases) {
    // A line that is not selected must not bring the heading either.
    const std::string expected =
        c.listed.empty() ? "" : "extracted from ..\\Source\\b.c\r\n" + std::string(c.listed);
    EXPECT_EQ(ScanLines({c.line}), expected) << c.line;
  }
}

TEST(CFileScanTest, TheHeadingComesOnceBeforeTheFirstSelectedLine) {
  EXPECT_EQ(ScanLines({"int x;", "checkstring(\"A\")", "y();", "checkstring(\"B\")"}),
            "extracted from ..\\Source\\b.c\r\n"
            " ,A\r\n"
            " ,B\r\n");
}

}  // namespace
}  // namespace tokensurvey
