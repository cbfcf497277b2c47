/*
 * Checks the mark byte worked out for a header line and the report columns written from such a
 * byte. Tables of cases feed a path and a line to MarksForLine, or a line alone to HoldsKindName,
 * and compare the results. The column test sends chosen mark bytes through WriteMarkColumns into a
 * string channel and compares the pieces one by one.
 */
#include "tokens/token_marks.h"

#include <gtest/gtest.h>

#include "support/string_channel.h"

namespace tokensurvey {
namespace {

using testing::StringChannel;

// Returns the pieces unjoined, so a test sees where the row is split and not just its text.
std::vector<std::string> Columns(TTokenMarks marks) {
  StringChannel out(/*console=*/true);
  ReportStream report(out);
  WriteMarkColumns(report, marks);
  return out.writes();
}

TEST(MarksForLineTest, KindNamesAndVariantPaths) {
  struct Case {
    std::string_view path;
    std::string_view line;
    TTokenMarks marks;
  };
  const Case cases[] = {
      {"..\\Source\\a.h", "{ \"X\", T_INV }", 0},
      {"..\\Source\\a.h", "{ T_CMD T_FUN }", tmCmd | tmFun},
      {"..\\Source\\a.h", "T_FNA T_OPER T_NA", tmFna | tmOper | tmNa},
      {"..\\Source\\a.h", "T_NAME", tmNa},    // a longer word counts too
      {"..\\Source\\a.h", "t_cmd T_Cmd", 0},  // case matters
      {"..\\Source\\MX170\\a.h", "T_CMD", tmMx170 | tmCmd},
      {"..\\Source\\a_MX470.h", "", tmMx470},
      {"..\\Source\\MX170\\MX470\\a.h", "T_NA", tmMx470 | tmNa},  // MX470 replaces MX170
      {"..\\Source\\MX470\\MX170\\a.h", "", tmMx470},
      {"..\\Source\\mx170\\a.h", "", 0},
      {"..\\Source\\T_CMD\\a.h", "MX170 MX470", 0},  // each text counts in its own place
  };
  for (const Case& c : cases)
    EXPECT_EQ(MarksForLine(c.path, c.line), c.marks) << c.path << " " << c.line;
}

TEST(HoldsKindNameTest, TheSixKindNamesAndNoPathText) {
  struct Case {
    std::string_view line;
    bool holds;
  };
  // T_INV gives no mark, yet it makes a line a token line, so it must be found here although
  // MarksForLine returns 0 for it.
  const Case cases[] = {
      {"T_INV", true},
      {"T_NA", true},
      {"T_CMD", true},
      {"T_OPER", true},
      {"T_FUN", true},
      {"T_FNA", true},
      {"{ \"A\" MX170 }", false},
      {"MX470", false},
      {"T_IN T_OPE", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HoldsKindName(c.line), c.holds) << c.line;
}

TEST(WriteMarkColumnsTest, SevenPiecesSetOrClear) {
  // Bits 0, 1 and 5 are set, so those pieces show their text and the others are blanks of equal
  // width.
  EXPECT_EQ(Columns(tmCmd | tmFun | tmMx170),
            (std::vector<std::string>{"C,", "fP,", "  ,", " ,", "  ,", "1,", " \r\n"}));
  EXPECT_EQ(Columns(0), (std::vector<std::string>{" ,", "  ,", "  ,", " ,", "  ,", " ,", " \r\n"}));
  EXPECT_EQ(Columns(tmCmd | tmFun | tmFna | tmOper | tmNa | tmMx170 | tmMx470),
            (std::vector<std::string>{"C,", "fP,", "fN,", "O,", "NT,", "1,", "4\r\n"}));
  EXPECT_EQ(Columns(tmMx470),
            (std::vector<std::string>{" ,", "  ,", "  ,", " ,", "  ,", " ,", "4\r\n"}));
}

}  // namespace
}  // namespace tokensurvey
