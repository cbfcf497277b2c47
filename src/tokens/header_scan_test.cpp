/*
 * Checks the header scan from the test of a single line up to the bytes of a whole report. Most
 * cases go through ScanLines, which feeds lines to HandleHeaderLine under one ScanState and hands
 * back the report text with the table of stored tokens. The console case drives the handler
 * itself, because it looks at the separate writes and not at their sum. Expected rows are spelled
 * out byte for byte, so a change of padding, column width or line end shows up here.
 */
#include "tokens/header_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/report_stream.h"
#include "support/string_channel.h"

namespace tokensurvey {
namespace {

using testing::StringChannel;

struct HeaderRun {
  std::string report;
  TTokenTable table;
};

// Runs the handler over lines of one file, closing the file as the pass does.
HeaderRun ScanLines(std::string_view path, const std::vector<std::string_view>& lines) {
  StringChannel out;
  ReportStream report(out);
  ScanState state{report};
  HeaderRun run;
  // One state serves all the lines, which is what lets the path appear on the first row and stay
  // off the later ones.
  for (const std::string_view line : lines) HandleHeaderLine(state, run.table, path, line);
  // Flushed before the bytes are read, so that nothing the report still holds is missing from
  // them.
  report.Flush();
  run.report = out.bytes();
  return run;
}

constexpr std::string_view kPath = "..\\Source\\a.h";
// The seven mark columns with none set, plus the line end. It fits T_INV rows under kPath: that
// kind name makes a token line but sets no column, and the path adds no mark.
constexpr std::string_view kClear = " ,  ,  , ,  , , \r\n";

TEST(IsTokenLineTest, BracesInOrderAndAKindName) {
  struct Case {
    std::string_view line;
    bool token;
  };
  const Case cases[] = {
      {"{ \"A\", T_CMD }", true},
      {"\"A\" T_CMD {}", true},        // quoted name before the brace
      {"T_INV {x}", true},             // kind name outside the braces
      {"} { \"A\", T_CMD }", false},   // first } before first {
      {"{ \"A\", T_CMD", false},       // no closing brace
      {"\"A\", T_CMD }", false},       // no opening brace
      {"{ \"A\", 0 }", false},         // no kind name
      {"{ \"A\", T_INVALID }", true},  // contains T_INV
      {"{ \"A\", T_FNAME }", true},    // contains T_FNA
      {"{ \"A\", t_cmd }", false},
      {"", false},
      {"{}}{ T_NA", true},  // only the first of each brace counts
  };
  for (const Case& c : cases) EXPECT_EQ(IsTokenLine(c.line), c.token) << c.line;
}

TEST(HeaderScanTest, FirstRowCarriesThePathLaterRowsStartWithAComma) {
  const HeaderRun run =
      ScanLines(kPath, {"  { \"PRINT\", T_CMD, 0 },", "no token here", "  { \"ABS\", T_FUN, 1 },"});
  EXPECT_EQ(run.report,
            "..\\Source\\a.h,PRINT          ,C,  ,  , ,  , , \r\n"
            ",ABS            , ,fP,  , ,  , , \r\n");
  ASSERT_EQ(run.table.size(), 2U);
  EXPECT_EQ(run.table[0].Name, "PRINT");
  EXPECT_EQ(run.table[0].Marks, tmCmd);
  EXPECT_EQ(run.table[1].Name, "ABS");
  EXPECT_EQ(run.table[1].Marks, tmFun);
}

TEST(HeaderScanTest, NamePaddingToFifteenBytes) {
  struct Case {
    std::string_view line;
    std::string expected;
  };
  // The name is padded to 15 bytes and never cut: one byte gets 14 spaces, 15 bytes get none, and
  // 16 push the comma one place right.
  const Case cases[] = {
      {"{\"\" T_INV}", std::string(",") + std::string(15, ' ') + "," + std::string(kClear)},
      {"{\"A\" T_INV}", ",A" + std::string(14, ' ') + "," + std::string(kClear)},
      {"{\"THIRTEEN_BYTE\" T_INV}", ",THIRTEEN_BYTE  ," + std::string(kClear)},
      {"{\"FOURTEEN_BYTES\" T_INV}", ",FOURTEEN_BYTES ," + std::string(kClear)},
      {"{\"FIFTEEN_BYTES_X\" T_INV}", ",FIFTEEN_BYTES_X," + std::string(kClear)},
      {"{\"SIXTEEN_BYTES_XY\" T_INV}", ",SIXTEEN_BYTES_XY," + std::string(kClear)},
  };
  for (const Case& c : cases) {
    // The X line goes first to use up the path, so the row under test begins with its comma.
    EXPECT_EQ(ScanLines(kPath, {"{\"X\" T_INV}", c.line}).report,
              "..\\Source\\a.h,X              ," + std::string(kClear) + c.expected)
        << c.line;
  }
}

TEST(HeaderScanTest, FormatErrorFirstSitsRightAfterThePath) {
  const HeaderRun run =
      ScanLines(kPath, {"{ NO_QUOTES, T_CMD }", "{ \"ABS\", T_FUN }", "{ \"HALF, T_CMD }"});
  EXPECT_EQ(run.report,
            "..\\Source\\a.h"
            "FORMAT ERROR: { NO_QUOTES, T_CMD }\r\n"
            ",ABS            , ,fP,  , ,  , , \r\n"
            "FORMAT ERROR: { \"HALF, T_CMD }\r\n");
  ASSERT_EQ(run.table.size(), 1U);  // format errors store nothing
  EXPECT_EQ(run.table[0].Name, "ABS");
}

TEST(HeaderScanTest, NothingAtAllForAFileWithoutTokenLines) {
  const HeaderRun run = ScanLines(kPath, {"#define X 1", "{ \"A\", 0 }", "} { \"B\" T_CMD"});
  EXPECT_EQ(run.report, "");
  EXPECT_TRUE(run.table.empty());
}

TEST(HeaderScanTest, DuplicatesGiveARowAndAnEntryEach) {
  // The mark from the path is set first and the line's own is added to it, so both rows end in 4.
  const HeaderRun run = ScanLines("..\\Source\\MX470\\t.h", {"{\"A\" T_NA}", "{\"A\" T_OPER}"});
  EXPECT_EQ(run.report,
            "..\\Source\\MX470\\t.h,A              , ,  ,  , ,NT, ,4\r\n"
            ",A              , ,  ,  ,O,  , ,4\r\n");
  ASSERT_EQ(run.table.size(), 2U);
  EXPECT_EQ(run.table[0].Marks, tmNa | tmMx470);
  EXPECT_EQ(run.table[1].Marks, tmOper | tmMx470);
}

TEST(HeaderScanTest, PiecesAsAConsoleSeesThem) {
  StringChannel out(/*console=*/true);
  ReportStream report(out);
  ScanState state{report};
  TTokenTable table;
  HandleHeaderLine(state, table, kPath, std::string_view("{ \"PRINT\", T_CMD }"));
  // PRINT has 5 bytes, so its padding piece is 10 spaces and the comma. The last column and the
  // line end arrive as one piece.
  EXPECT_EQ(out.writes(),
            (std::vector<std::string>{"..\\Source\\a.h", ",", "PRINT", "          ,", "C,", "  ,",
                                      "  ,", " ,", "  ,", " ,", " \r\n"}));
}

}  // namespace
}  // namespace tokensurvey
