// The real executable, run as a process in a temporary working directory
// beside a temporary Source tree, its whole report compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "support/report_check.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace tokensurvey::testing {
namespace {

// Options are taken by value and moved on, so a test can reuse its own copy afterwards, as the
// early-reader test does with read_limit.
ProcessResult RunTool(const TempTree& tree, ProcessOptions options = {}) {
  return RunInTree(TOKENSURVEY_EXE, tree, std::move(options));
}

void WriteWorkedExample(const TempTree& tree) {
  // One line of each kind: the comment gives no row, ABS gives a row in the header section and one
  // in the sorted list, and SGN, lacking its closing quote, comes out whole after FORMAT ERROR,
  // indent included, and is left out of the sorted list.
  tree.WriteFile("a.h",
                 "/* tokens */\r\n"
                 "  { \"ABS\", T_FUN, 1 },\r\n"
                 "  { \"SGN, T_CMD },\r\n");
  tree.WriteFile("b.c", "  if (checkstring(p, \"ELSE\")) return 1;\r\n");
}

// Three line ends follow the header rows: one closes the rows of a.h, and two stand before the
// next title even when no file was found.
constexpr std::string_view kWorkedExample =
    "########## searching header files ##########,################,##,##,##,##,##,##,##\r\n"
    "..\\Source\\a.h,ABS            , ,fP,  , ,  , , \r\n"
    "FORMAT ERROR:   { \"SGN, T_CMD },\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "########## sorted list of tokens ###########\r\n"
    ",ABS, ,fP,  , ,  , , \r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "########## searching C files ###############\r\n"
    "extracted from ..\\Source\\b.c\r\n"
    " ,ELSE\r\n"
    "\r\n";

TEST(EndToEndTest, WorkedExample) {
  TempTree tree;
  WriteWorkedExample(tree);
  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, kWorkedExample);
}

TEST(EndToEndTest, ArgumentsChangeNothing) {
  TempTree tree;
  WriteWorkedExample(tree);
  ProcessOptions options;
  options.arguments = {"--help", "-v", "/tmp", "..\\Other"};
  const ProcessResult result = RunTool(tree, options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, kWorkedExample);
}

TEST(EndToEndTest, MissingRootGivesTheBareFrame) {
  TempTree tree;
  // This remove takes only an empty directory, so it must run before any file is written to the
  // tree.
  std::filesystem::remove(tree.source());
  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, std::string(kHeaderTitle) +
                               "\r\n\r\n"
                               "########## sorted list of tokens ###########\r\n"
                               "\r\n\r\n\r\n"
                               "########## searching C files ###############\r\n");
}

TEST(EndToEndTest, DanglingLinkEndsWithFileNotFound) {
  TempTree tree;
  tree.WriteFile("a.h", "{ \"ONE\", T_CMD }\n");
  // The link is listed although its target does not exist, and the run fails only when b.h is
  // opened. The rows of a.h are out by then, while c.h and the sorted list are never reached.
  tree.MakeLink("b.h", "nowhere.h");
  tree.WriteFile("c.h", "{ \"NEVER\", T_CMD }\n");
  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(MaskAddress(result.output),
            std::string(kHeaderTitle) +
                "..\\Source\\a.h,ONE            ,C,  ,  , ,  , , \r\n"
                "\r\n"
                "Exception EInOutError in module tokensurvey at XXXXXXXX.\n"
                "File not found.\r\n");
}

TEST(EndToEndTest, FullDiskIsAFailureNotSuccess) {
  TempTree tree;
  WriteWorkedExample(tree);
  ProcessOptions options;
  // Every write to /dev/full fails with ENOSPC, so the exit status has to show the loss.
  options.stdout_target = StdoutTarget::kDevFull;
  const ProcessResult result = RunTool(tree, options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.signal, 0);
}

TEST(EndToEndTest, ClosedStandardOutputIsAFailure) {
  TempTree tree;
  WriteWorkedExample(tree);
  ProcessOptions options;
  // With descriptor 1 free, the next open would get that number, and the report could land in a
  // source file.
  options.stdout_target = StdoutTarget::kClosed;
  const ProcessResult result = RunTool(tree, options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.signal, 0);
  // Nothing was written into the source files in place of standard output.
  EXPECT_EQ(ReadWholeFile(tree.source() + "/b.c"), "  if (checkstring(p, \"ELSE\")) return 1;\r\n");
}

TEST(EndToEndTest, ReaderQuittingEarlyIsAFailureNotASignal) {
  TempTree tree;
  std::string many;
  // Each row is 35 bytes, so the report passes 700,000 bytes, far more than a pipe holds by
  // default, and the tool is still writing when the reader leaves. Signal 0 shows that SIGPIPE did
  // not end it.
  for (int i = 0; i < 20000; ++i) many += "{ \"NAME" + std::to_string(i) + "\", T_CMD }\n";
  tree.WriteFile("big.h", many);
  ProcessOptions options;
  options.read_limit = 100;
  const ProcessResult result = RunTool(tree, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 1);
  std::string expected(kHeaderTitle);
  expected += "..\\Source\\big.h";
  // Five rows make 175 bytes, enough for the 100 compared whatever the title's length. The fixed
  // padding fits one-digit numbers only.
  for (int i = 0; i < 5; ++i) {
    expected += ",NAME" + std::to_string(i) + "          ,C,  ,  , ,  , , \r\n";
  }
  EXPECT_EQ(result.output, expected.substr(0, options.read_limit));
}

}  // namespace
}  // namespace tokensurvey::testing
