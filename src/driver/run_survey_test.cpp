/*
 * Runs the whole survey over small trees and compares what it writes with literal bytes. The
 * helpers build a tree, hand it to RunSurvey with two channels that record their output, and
 * return the exit status with both texts. Tests that make a write fail need the channels
 * themselves, so they set them up and call RunSurvey directly. The failure cases follow one
 * failure from a bad file or write to the failure report, and check which channel receives it.
 */
#include "driver/run_survey.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/native_host_files.h"
#include "support/memory_tree.h"
#include "support/report_check.h"
#include "support/string_channel.h"
#include "support/temp_tree.h"

namespace tokensurvey {
namespace {

using testing::MemoryTree;
using testing::StringChannel;
using testing::TempTree;

#ifdef _WIN32
// The failure report names the running executable, so this has to match the file name the test
// program is built under.
constexpr std::string_view kTestProgram = "tokensurvey_unit_tests.exe";
#else
constexpr std::string_view kTestProgram = "tokensurvey_unit_tests";
#endif

// Spelled out instead of built from the constants in report_frame.h, so that a change to those
// constants fails here.
constexpr std::string_view kEmptyFrame =
    "########## searching header files ##########,################,##,##,##,##,##,##,##\r\n"
    "\r\n\r\n"
    "########## sorted list of tokens ###########\r\n"
    "\r\n\r\n\r\n"
    "########## searching C files ###############\r\n";

struct SurveyResult {
  int status;
  std::string report;
  std::string errors;  // what went to standard error
};

// The report's spelling of the root stays fixed whatever host_root is, which lets the expected
// rows be the same for every tree.
SurveyResult RunOn(HostFiles& host, const std::string& host_root, bool console = false) {
  StringChannel out(console);
  StringChannel errors;
  const int status = RunSurvey({"..\\Source", host_root}, host, out, errors);
  return {status, out.bytes(), errors.bytes()};
}

// The second argument's type picks the overload. Give a root as std::string: a string literal
// would convert to bool and land here.
SurveyResult RunOn(MemoryTree& tree, bool console = false) {
  return RunOn(tree, tree.source(), console);
}

void WriteSmallExample(MemoryTree& tree) {
  // The second entry lacks the quote that closes its name, so it yields a FORMAT ERROR line in
  // place of a row.
  tree.WriteFile("a.h",
                 "  { \"ABS\", T_FUN, 1 },\r\n"
                 "  { \"BROKEN, T_CMD, 2 },\r\n");
  tree.WriteFile("b.c", "  if (checkstring(p, \"ELSE\")) return 1;\n");
}

// ABS with T_FUN gets fP in the second mark column and comes back in the sorted list. The broken
// line is echoed with its own two leading spaces and adds nothing to that list.
constexpr std::string_view kSmallExampleReport =
    "########## searching header files ##########,################,##,##,##,##,##,##,##\r\n"
    "..\\Source\\a.h,ABS            , ,fP,  , ,  , , \r\n"
    "FORMAT ERROR:   { \"BROKEN, T_CMD, 2 },\r\n"
    "\r\n"
    "\r\n\r\n"
    "########## sorted list of tokens ###########\r\n"
    ",ABS, ,fP,  , ,  , , \r\n"
    "\r\n\r\n\r\n"
    "########## searching C files ###############\r\n"
    "extracted from ..\\Source\\b.c\r\n"
    " ,ELSE\r\n"
    "\r\n";

TEST(RunSurveyTest, SectionTitlesHaveTheirWidths) {
  // Measured on what a run writes: the frame alone is eight lines, the
  // three titles among them.
  MemoryTree tree;
  const std::string report = RunOn(tree, tree.HostPathOf("missing")).report;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < report.size();) {
    const std::size_t end = report.find("\r\n", start);
    // Has to end the test: with npos, end + 2 would wrap round to 1 and the loop would never
    // finish.
    ASSERT_NE(end, std::string::npos) << "a line without CR LF at " << start;
    lines.push_back(report.substr(start, end - start));
    start = end + 2;
  }
  // Checked first because the lines below index up to 7. Two empty lines follow the first title
  // and three the second, which puts the titles at 0, 3 and 7.
  ASSERT_EQ(lines.size(), 8U);
  // 34 characters up to the ten closing "#", then 10 + 1 + 16 + 7 * 3 = 48 more.
  EXPECT_EQ(lines[0].size(), 82U);
  EXPECT_EQ(lines[3].size(), 44U);
  EXPECT_EQ(lines[7].size(), 44U);
  for (const std::size_t title : {0, 3, 7}) {
    EXPECT_EQ(lines[title].substr(0, 11), "########## ") << title;
  }
  // After the first title: ten "#" and a comma, 16 "#", seven ",##" cells.
  EXPECT_EQ(lines[0].substr(34), "##########,################,##,##,##,##,##,##,##");
}

// A root that does not exist counts as an empty tree, not as a failure, so the status stays 0.
TEST(RunSurveyTest, MissingRootWritesTheFrameOnly) {
  MemoryTree tree;
  const SurveyResult run = RunOn(tree, tree.HostPathOf("missing"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.report, kEmptyFrame);
}

// A file that yields no row leaves no trace, not even its name or an empty line.
TEST(RunSurveyTest, TreeWithoutTokensOrKeywordsWritesTheFrameOnly) {
  MemoryTree tree;
  tree.WriteFile("a.h", "#define A 1\n");
  tree.WriteFile("b.c", "int main(void) { return 0; }\n");
  EXPECT_EQ(RunOn(tree).report, kEmptyFrame);
}

TEST(RunSurveyTest, SmallExampleReport) {
  MemoryTree tree;
  WriteSmallExample(tree);
  const SurveyResult run = RunOn(tree);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.report, kSmallExampleReport);
}

TEST(RunSurveyTest, ConsoleGetsTheSameBytes) {
  MemoryTree tree;
  WriteSmallExample(tree);
  EXPECT_EQ(RunOn(tree, /*console=*/true).report, kSmallExampleReport);
}

// The two B entries come out in the reverse of their scan order, so a stable sort would fail here.
// The scan gives B with C, B with fP, then A; exchanging the first and the last gives the order
// expected.
TEST(RunSurveyTest, SortedSectionListsDuplicatesInTheExchangeOrder) {
  MemoryTree tree;
  tree.WriteFile("a.h", "{\"B\" T_CMD}\n{\"B\" T_FUN}\n");
  tree.WriteFile("MX170/z.h", "{\"A\" T_NA}\n");
  EXPECT_EQ(RunOn(tree).report,
            "########## searching header files ##########,################,##,##,##,##,##,##,##\r\n"
            "..\\Source\\a.h,B              ,C,  ,  , ,  , , \r\n"
            ",B              , ,fP,  , ,  , , \r\n"
            "\r\n"
            "..\\Source\\MX170\\z.h,A              , ,  ,  , ,NT,1, \r\n"
            "\r\n"
            "\r\n\r\n"
            "########## sorted list of tokens ###########\r\n"
            ",A, ,  ,  , ,NT,1, \r\n"
            ",B, ,fP,  , ,  , , \r\n"
            ",B,C,  ,  , ,  , , \r\n"
            "\r\n\r\n\r\n"
            "########## searching C files ###############\r\n");
}

void WriteTreeWithSecondCFile(MemoryTree& tree) {
  tree.WriteFile("a.h", "{\"T\" T_INV}\n");
  tree.WriteFile("a.c", "checkstring(\"K\")\n");
}

// The report up to the failure: every row of a.h and a.c, then the failure
// report with the given text, its address left unchecked beyond its form.
void ExpectFailureAfterFirstCFile(const SurveyResult& run, std::string_view text) {
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "");  // an input failure is told on standard output only
  const std::string expected_start =
      "########## searching header files ##########,################,##,##,##,##,##,##,##\r\n"
      "..\\Source\\a.h,T              , ,  ,  , ,  , , \r\n"
      "\r\n"
      "\r\n\r\n"
      "########## sorted list of tokens ###########\r\n"
      ",T, ,  ,  , ,  , , \r\n"
      "\r\n\r\n\r\n"
      "########## searching C files ###############\r\n"
      "extracted from ..\\Source\\a.c\r\n"
      " ,K\r\n"
      "\r\n"
      "Exception EInOutError in module ";
  // Must stop here on a mismatch, since a report shorter than the expected start would make the
  // next substr throw.
  ASSERT_EQ(run.report.substr(0, expected_start.size()), expected_start);
  const std::string rest = run.report.substr(expected_start.size());
  const std::size_t at = rest.find(" at ");
  ASSERT_NE(at, std::string::npos);
  // Skips the four characters of " at " and the eight address digits. Comparing all that remains
  // also shows that nothing follows the failure report.
  EXPECT_EQ(rest.substr(at + 4 + 8), ".\n" + std::string(text) + ".\r\n");
  EXPECT_EQ(rest.substr(at + 4, 8).find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(RunSurveyTest, UnreadableCFileEndsWithTheFailureReport) {
  MemoryTree tree;
  WriteTreeWithSecondCFile(tree);
  // The walk still lists a link whose target is missing; the failure comes only when b.c is read,
  // after the rows of a.c.
  tree.MakeLink("b.c", "missing.c");
  ExpectFailureAfterFirstCFile(RunOn(tree), "File not found");
}

#ifdef _WIN32
TEST(RunSurveyTest, CFileHeldWithoutSharingEndsWithTheFailureReport) {
  TempTree tree;
  tree.WriteFile("a.h", "{\"T\" T_INV}\n");
  tree.WriteFile("a.c", "checkstring(\"K\")\n");
  tree.WriteFile("b.c", "checkstring(\"NEVER\")\n");
  // Opened here with no sharing at all, as an editor or a build might hold
  // it: the survey's own open then fails with a sharing violation (32).
  const std::string held = tree.source() + "\\b.c";
  // The third argument, 0, is the share mode that refuses every other open while the handle lives.
  const HANDLE handle =
      CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  NativeHostFiles host;
  const SurveyResult run = RunOn(host, tree.source());
  CloseHandle(handle);
  // The expected text is the numbered form, which IoFailureText uses when ErrorWords has no words
  // for a code.
  ExpectFailureAfterFirstCFile(run, "I/O error 32");
}
#endif

#ifdef _WIN32
constexpr int kBrokenPipe = ERROR_NO_DATA;
#else
constexpr int kBrokenPipe = EPIPE;
#endif

TEST(RunSurveyTest, FailingOutputIsToldOnStandardErrorUnlessItsReaderWent) {
  struct Case {
    int code;
    std::string_view errors;
  };
  // Case holds views, so this string has to outlive the loop over the cases.
  const std::string disk_full = "Exception EInOutError in module " + std::string(kTestProgram) +
                                " at XXXXXXXX.\nI/O error 28.\r\n";
  const Case cases[] = {{28, disk_full}, {kBrokenPipe, ""}};
  for (const Case& c : cases) {
    MemoryTree tree;
    WriteSmallExample(tree);
    StringChannel out(/*console=*/true);
    StringChannel errors;
    // The first three writes get through and every later one fails, the attempt to put the failure
    // report on out included.
    out.FailFrom(3, c.code);
    EXPECT_EQ(RunSurvey({"..\\Source", tree.source()}, tree, out, errors), 1);
    ASSERT_EQ(out.writes().size(), 3U);  // nothing got through after the failure
    EXPECT_EQ(testing::MaskAddress(errors.bytes()), c.errors) << c.code;
  }
}

// A file that fails ends the run with a failure report on standard output;
// when that report's own write fails, its copy goes to standard error,
// unless the write met a reader that has gone.
TEST(RunSurveyTest, AFailureReportThatCannotBeWrittenIsCopiedUnlessItsReaderWent) {
  struct Case {
    int code;
    std::string_view errors;
  };
  // The copy still tells of the unreadable file: a failed write of the failure report does not
  // replace the failure that ended the run.
  const std::string unreadable = "Exception EInOutError in module " + std::string(kTestProgram) +
                                 " at XXXXXXXX.\nFile not found.\r\n";
  const Case cases[] = {{28, unreadable}, {kBrokenPipe, ""}};
  for (const Case& c : cases) {
    MemoryTree tree;
    WriteTreeWithSecondCFile(tree);
    tree.MakeLink("b.c", "missing.c");
    // A first run on the same tree counts the writes, so that the second can fail at exactly the
    // last one. With 12 writes the index is 11, and the 11 before it succeed.
    const std::size_t before_report = [&tree] {
      StringChannel out(/*console=*/true);
      StringChannel errors;
      (void)RunSurvey({"..\\Source", tree.source()}, tree, out, errors);
      return out.writes().size() - 1;  // the failure report is the last write
    }();
    StringChannel out(/*console=*/true);
    StringChannel errors;
    out.FailFrom(before_report, c.code);
    EXPECT_EQ(RunSurvey({"..\\Source", tree.source()}, tree, out, errors), 1);
    EXPECT_EQ(out.bytes().find("Exception"), std::string::npos) << c.code;
    EXPECT_EQ(testing::MaskAddress(errors.bytes()), c.errors) << c.code;
  }
}

TEST(RunSurveyTest, AFailureWhileFlushingWhatWasHeldBackEndsWithThatFailure) {
  // Redirected, the rows before a failing file are still held back when it
  // fails; if they cannot be written either, that is the failure told.
  MemoryTree tree;
  WriteTreeWithSecondCFile(tree);
  tree.MakeLink("b.c", "missing.c");
  StringChannel out;
  StringChannel errors;
  // Even the first write fails. Reading b.c ends the run, then the flush in EndWithFailure fails
  // with 28 and takes the place of "File not found".
  out.FailFrom(0, 28);
  EXPECT_EQ(RunSurvey({"..\\Source", tree.source()}, tree, out, errors), 1);
  EXPECT_EQ(out.bytes(), "");
  EXPECT_EQ(testing::MaskAddress(errors.bytes()), "Exception EInOutError in module " +
                                                      std::string(kTestProgram) +
                                                      " at XXXXXXXX.\nI/O error 28.\r\n");
}

}  // namespace
}  // namespace tokensurvey
