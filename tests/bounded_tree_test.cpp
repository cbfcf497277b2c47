// Trees a real machine holds that once had no bound, met by the real
// executable: directories reached by many paths through links, the report
// written into the tree it surveys, a file swapped for a device after the
// listing, and a failure report whose standard output cannot be written.
// Each run ends with the report of the tree as it is bounded.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/report_check.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace tokensurvey::testing {
namespace {

ProcessResult RunTool(const TempTree& tree, ProcessOptions options = {}) {
  options.timeout_seconds = 60;
  return RunInTree(TOKENSURVEY_EXE, tree, std::move(options));
}

std::string Repeated(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

std::string TwoDigits(int n) {
  return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

// Each of L00..L23 holds two links, a and b, to the next, and L24 holds x.h:
// 2^24 paths lead to x.h. Each directory is walked once, at the first place
// the walk reaches it, so x.h is listed once, under L00\a\a...\a.
TEST(BoundedTreeTest, ADirectoryReachedByManyLinksIsWalkedOnce) {
  constexpr int kDepth = 24;
  TempTree tree;
  for (int i = 0; i < kDepth; ++i) {
    tree.MakeDirectory("L" + TwoDigits(i));
    tree.MakeLink("L" + TwoDigits(i) + "/a", "../L" + TwoDigits(i + 1));
    tree.MakeLink("L" + TwoDigits(i) + "/b", "../L" + TwoDigits(i + 1));
  }
  tree.WriteFile("L" + TwoDigits(kDepth) + "/x.h", "{ \"X\", T_CMD }\n");

  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
  const std::string path = "..\\Source\\L00" + Repeated("\\a", kDepth) + "\\x.h";
  EXPECT_TRUE(SameBytes(result.output, Report(path + ",X              ,C,  ,  , ,  , , \r\n\r\n",
                                              ",X,C,  ,  , ,  , , \r\n", "")));
}

std::string ThreeDigits(int n) { return std::to_string(n / 100) + TwoDigits(n % 100); }

// chain/d001..d100, each with a t.h and a link next to the one after it.
// The walk reaches each through d001 and the links, 99 of them deep, more
// than one open follows: each directory is opened from the one above it by
// its name, and each file from its directory, so the chain is walked whole.
TEST(BoundedTreeTest, AChainOfLinksIsWalkedWhole) {
  constexpr int kLength = 100;
  TempTree tree;
  std::string rows;
  std::string sorted;
  std::string path = "..\\Source\\chain\\d001";
  for (int i = 1; i <= kLength; ++i) {
    const std::string name = "chain/d" + ThreeDigits(i);
    const std::string token = "T" + ThreeDigits(i);
    tree.WriteFile(name + "/t.h", "{ \"" + token + "\", T_CMD }\n");
    if (i < kLength) tree.MakeLink(name + "/next", "../d" + ThreeDigits(i + 1));
    rows += path + "\\t.h," + token + "           ,C,  ,  , ,  , , \r\n\r\n";
    sorted += "," + token + ",C,  ,  , ,  , , \r\n";
    path += "\\next";
  }
  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(SameBytes(result.output, Report(rows, sorted, "")));
}

// /sys is a maze of links to its own directories; walked once each, it ends.
TEST(BoundedTreeTest, ALinkToSysEnds) {
  struct stat sys {};
  if (stat("/sys/devices", &sys) != 0) GTEST_SKIP() << "no /sys here";
  TempTree tree;
  tree.WriteFile("a.h", "{ \"A\", T_CMD }\n");
  tree.MakeLink("sys", "/sys");
  const ProcessResult result = RunTool(tree);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(
      SameBytes(result.output, Report("..\\Source\\a.h,A              ,C,  ,  , ,  , , \r\n\r\n",
                                      ",A,C,  ,  , ,  , , \r\n", "")));
}

// Standard output redirected to a file of the tree, with a report of more
// than one 256 KiB block, so that the report is in the file by the time the
// file's turn comes. Read back, its lines would be input again and the report
// would grow until the disk is full; passed over, the report is the one of
// the tree without it.
struct ReportInTree {
  const char* name;
  const char* output;     // where standard output goes, under Source
  const char* input;      // the file that makes the report large
  std::string_view line;  // its line, repeated
  int lines;
  bool header;  // whether the rows are in the header section
};

class ReportInTreeTest : public ::testing::TestWithParam<ReportInTree> {};

TEST_P(ReportInTreeTest, TheReportIsNotItsOwnInput) {
  const ReportInTree& c = GetParam();
  TempTree tree;
  tree.WriteFile(c.input, Repeated(std::string(c.line) + "\n", c.lines));
  ProcessOptions options;
  options.stdout_target = StdoutTarget::kFile;
  tree.MakeDirectory("sub");
  options.stdout_path = tree.source() + "/" + c.output;
  options.file_size_limit = std::size_t{64} << 20;  // a run that reads itself stops here
  const ProcessResult result = RunTool(tree, options);

  std::string report_path = std::string("..\\Source\\") + c.input;
  const std::string rows =
      c.header ? report_path + Repeated("FORMAT ERROR: " + std::string(c.line) + "\r\n", c.lines) +
                     "\r\n"
               : "extracted from " + report_path + "\r\n" +
                     Repeated(std::string(c.line) + "\r\n", c.lines) + "\r\n";
  const std::string expected = c.header ? Report(rows, "", "") : Report("", "", rows);
  ASSERT_GT(expected.size(), std::size_t{256} * 1024);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(SameBytes(ReadWholeFile(options.stdout_path), expected));
}

INSTANTIATE_TEST_SUITE_P(BothScans, ReportInTreeTest,
                         ::testing::Values(
                             // A token line without its closing quote comes out as a FORMAT ERROR
                             // row, which is a token line again.
                             ReportInTree{"Header", "out.h", "in.h", "{ \"SGN, T_CMD }", 9000,
                                          true},
                             // A checkstring line without its closing quote comes out whole.
                             ReportInTree{"CFile", "sub/out.c", "in.c",
                                          "if (checkstring(p, \"ELSE)) x();", 20000, false}),
                         [](const ::testing::TestParamInfo<ReportInTree>& info) {
                           return std::string(info.param.name);
                         });

// A listed file that is no longer a regular file when its turn comes: the
// fault layer puts a link in b.h's place just before the pass first opens
// it, after the listing. It is passed over as the walk would have passed it
// over, and never read: /dev/zero would be read until memory runs out.
struct SwappedFile {
  const char* name;
  const char* target;  // under the setup's top directory when relative
};

class SwappedFileTest : public ::testing::TestWithParam<SwappedFile> {};

TEST_P(SwappedFileTest, IsPassedOver) {
  TempTree tree;
  tree.WriteFile("a.h", "{ \"ONE\", T_CMD }\n");
  tree.WriteFile("b.h", "{ \"TWO\", T_CMD }\n");
  tree.WriteFile("z.h", "{ \"LAST\", T_FUN }\n");
  ASSERT_EQ(mkdir((tree.top() + "/directory").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((tree.top() + "/fifo").c_str(), 0600), 0);
  const BoundSocket sock(tree.top() + "/socket");
  ASSERT_TRUE(sock.bound());

  const std::string target = GetParam().target[0] == '/' ? std::string(GetParam().target)
                                                         : tree.top() + "/" + GetParam().target;
  ProcessOptions options;
  options.timeout_seconds = 60;
  options.environment = {"TOKENSURVEY_FAULT_SWAP=b.h " + target};
  const ProcessResult result = RunInTree(TOKENSURVEY_FAULTY_EXE, tree, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(
      SameBytes(result.output, Report("..\\Source\\a.h,ONE            ,C,  ,  , ,  , , \r\n\r\n"
                                      "..\\Source\\z.h,LAST           , ,fP,  , ,  , , \r\n\r\n",
                                      ",LAST, ,fP,  , ,  , , \r\n"
                                      ",ONE,C,  ,  , ,  , , \r\n",
                                      "")));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SwappedFileTest,
    ::testing::Values(SwappedFile{"DevZero", "/dev/zero"}, SwappedFile{"Directory", "directory"},
                      SwappedFile{"Fifo", "fifo"}, SwappedFile{"Socket", "socket"}),
    [](const ::testing::TestParamInfo<SwappedFile>& info) { return std::string(info.param.name); });

// Standard output closed and a descriptor limit of 3: the root cannot be
// opened, and the failure report cannot be written to standard output
// either, so it goes to standard error.
TEST(BoundedTreeTest, AFailureReportThatCannotBeWrittenGoesToStandardError) {
#ifdef TOKENSURVEY_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime needs a descriptor of its own to start";
#endif
  TempTree tree;
  tree.WriteFile("a.h", "{ \"ONE\", T_CMD }\n");
  ProcessOptions options;
  options.stdout_target = StdoutTarget::kClosed;
  options.open_file_limit = 3;
  const ProcessResult result = RunTool(tree, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(MaskAddress(result.errors), FailureReport("Too many open files"));
}

}  // namespace
}  // namespace tokensurvey::testing
