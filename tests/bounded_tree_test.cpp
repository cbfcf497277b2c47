// Trees a real machine holds that once had no bound, met by the real
// executable: directories reached by many paths through links, the report
// written into the tree it surveys, a file swapped for a device after the
// listing, and a failure report whose standard output cannot be written.
// Each run ends with the report of the tree as it is bounded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/directory_chain.h"
#include "support/report_check.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace tokensurvey::testing {
namespace {

ProcessResult RunTool(const TempTree& tree, ProcessOptions options = {}) {
  options.timeout_seconds = 300;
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

// The report fed back into the tree through a pipe, as "| tee ../Source/FILE"
// does: the file grows while the run reads it, and only the bytes it held
// when it was opened are read. Read to its growing end, each row read back
// would give another row, until the disk is full. The report is the one of
// the tree as it stood: the input's rows, then rows of whatever the file
// held at its open (each a row of the input, repeated), then the rest.
struct FedBack {
  const char* name;
  const char* output;  // the file the pipe's reader writes, under Source
  const char* input;
  std::string_view line;  // the input's line, repeated
  int lines;
  bool header;
  std::string_view fed_back_row;  // how each row of the file fed back starts
};

class FedBackTest : public ::testing::TestWithParam<FedBack> {};

TEST_P(FedBackTest, ReadsTheFileAsItStoodAtItsOpen) {
  const FedBack& c = GetParam();
  TempTree tree;
  tree.WriteFile(c.input, Repeated(std::string(c.line) + "\n", c.lines));
  tree.MakeDirectory("sub");
  ProcessOptions options;
  options.tee_path = tree.source() + "/" + c.output;
  options.read_limit = std::size_t{64} << 20;  // a run that reads itself is stopped here
  const ProcessResult result = RunTool(tree, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(SameBytes(ReadWholeFile(options.tee_path), result.output));

  const std::string input_path = std::string("..\\Source\\") + c.input;
  const std::string output_path = std::string("..\\Source\\") + c.output;
  const std::string input_rows =
      c.header
          ? input_path + Repeated("FORMAT ERROR: " + std::string(c.line) + "\r\n", c.lines) + "\r\n"
          : "extracted from " + input_path + "\r\n" +
                Repeated(std::string(c.line) + "\r\n", c.lines) + "\r\n";
  // The report without the file fed back, cut where its rows would stand.
  const std::string without = c.header ? Report(input_rows, "", "") : Report("", "", input_rows);
  const std::size_t cut = without.find(input_rows) + input_rows.size();
  ASSERT_TRUE(SameBytes(result.output.substr(0, cut), without.substr(0, cut)));
  std::string_view rest = std::string_view(result.output).substr(cut);
  const std::string heading = c.header ? output_path : "extracted from " + output_path + "\r\n";
  if (rest.substr(0, heading.size()) == heading) {
    rest.remove_prefix(heading.size());
    int rows = 0;
    while (rest.substr(0, 2) != "\r\n") {
      const std::size_t end = rest.find("\r\n");
      ASSERT_NE(end, std::string_view::npos);
      EXPECT_EQ(rest.substr(0, c.fed_back_row.size()), c.fed_back_row);
      rest.remove_prefix(end + 2);
      ++rows;
    }
    rest.remove_prefix(2);
    EXPECT_LE(rows, c.lines + 1);  // the file held no more than the report so far
  }
  EXPECT_TRUE(SameBytes(rest, std::string_view(without).substr(cut)));
}

INSTANTIATE_TEST_SUITE_P(
    BothScans, FedBackTest,
    ::testing::Values(
        // A token line without quotes comes out as a FORMAT ERROR row, a token
        // line again.
        FedBack{"Header", "zz_report.h", "A.h", "  { T_CMD, 1, cmd_1 },", 8000, true,
                "FORMAT ERROR: "},
        // A checkstring line without its closing quote comes out whole.
        FedBack{"CFile", "sub/zz.c", "x.c", "checkstring(\"x", 20000, false, "checkstring(\""}),
    [](const ::testing::TestParamInfo<FedBack>& info) { return std::string(info.param.name); });

// A long line's file written between its scan and the second read of its
// bytes: the fault layer cuts it or writes other bytes over it (at the same
// size) just before the k-th read at an offset, the first being the copy of
// the token's name and the next ones the row's. The run ends with the
// file's failure, never with a byte the scan did not see, and the failure
// report starts a line of its own, after whatever of the row went out.
struct RewrittenFile {
  const char* name;
  const char* how;  // "shrink" or "same"
  int read;         // which read at an offset meets the changed file
};

class RewrittenFileTest : public ::testing::TestWithParam<RewrittenFile> {};

TEST_P(RewrittenFileTest, EndsTheRunWithoutAChangedRow) {
  const RewrittenFile& c = GetParam();
  TempTree tree;
  const std::string name(std::size_t{1} << 20, 'x');  // past the 256 KiB block
  tree.WriteFile("A.h", "{ \"" + name + "\", T_CMD }\n{ \"B\", T_FUN }\n");
  // Long before the run, so that the change is seen in the write time too.
  const std::string path = tree.source() + "/A.h";
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
  ProcessOptions options;
  options.timeout_seconds = 300;
  options.environment = {"TOKENSURVEY_FAULT_REWRITE=A.h " + std::to_string(c.read) + " " + c.how};
  const ProcessResult result = RunInTree(TOKENSURVEY_FAULTY_EXE, tree, options);

  const std::string whole = Report(
      "..\\Source\\A.h," + name + ",C,  ,  , ,  , , \r\n,B              , ,fP,  , ,  , , \r\n\r\n",
      ",B, ,fP,  , ,  , , \r\n," + name + ",C,  ,  , ,  , , \r\n", "");
  const std::string failure =
      "Exception EInOutError in module tokensurvey_faulty at XXXXXXXX.\n"
      "I/O error " +
      std::to_string(ESTALE) + ".\r\n";
  const std::string output = MaskAddress(result.output);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.errors, "");
  ASSERT_GE(output.size(), failure.size() + 2);
  const std::size_t cut = output.size() - failure.size();
  EXPECT_EQ(output.substr(cut), failure);
  EXPECT_EQ(output.substr(cut - 2, 2), "\r\n");  // a line of its own
  // What went out before it is the report's own, a row cut short at most.
  std::string before = output.substr(0, cut);
  if (whole.substr(0, before.size()) != before) before.resize(before.size() - 2);
  EXPECT_TRUE(SameBytes(before, whole.substr(0, before.size())));
  EXPECT_EQ(output.find('Q'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    ShrunkOrRewritten, RewrittenFileTest,
    ::testing::Values(RewrittenFile{"ShrunkBeforeTheNameIsCopied", "shrink", 1},
                      RewrittenFile{"RewrittenBeforeTheNameIsCopied", "same", 1},
                      RewrittenFile{"ShrunkWhileTheRowIsWritten", "shrink", 3},
                      RewrittenFile{"RewrittenWhileTheRowIsWritten", "same", 3}),
    [](const ::testing::TestParamInfo<RewrittenFile>& info) {
      return std::string(info.param.name);
    });

// A listed file that is no longer a regular file when its turn comes: the
// fault layer puts a link in b.h's place just before the pass first opens
// it, after the listing. It is passed over as the walk would have passed it
// over, and never read: /dev/zero would be read until memory runs out, and
// not even sampled for whether it is in memory.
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
  options.timeout_seconds = 300;
  const std::string trace = tree.top() + "/trace";
  options.environment = {"TOKENSURVEY_FAULT_SWAP=b.h " + target,
                         "TOKENSURVEY_FAULT_TRACE=" + trace};
  const ProcessResult result = RunInTree(TOKENSURVEY_FAULTY_EXE, tree, options);
  // b.h is the first file opened ahead, the one the window samples; what
  // took its place is no regular file, so no byte of it is read.
  EXPECT_EQ(ReadWholeFile(trace).find("sample 0 ../Source/b.h"), std::string::npos);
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

// A socket put in a listed file's place where the file's path is longer than
// one system call takes: the check that it is no file is made by its name
// in its directory, so it is passed over there as anywhere.
TEST(BoundedTreeTest, ASocketSwappedInAtALongPathIsPassedOver) {
  std::vector<std::string> names;
  std::string report_path = "..\\Source";
  for (int i = 0; i < 20; ++i) {
    names.push_back(std::string(1, static_cast<char>('a' + i)) + std::string(249, 'x'));
    report_path += "\\" + names.back();
  }
  TempTree tree;
  const DirectoryChain chain(tree.source(), names);
  chain.WriteFile(20, "b.h", "{ \"TWO\", T_CMD }\n");
  chain.WriteFile(20, "z.h", "{ \"LAST\", T_FUN }\n");
  ASSERT_GT(report_path.size(), 5000U);
  const BoundSocket sock(tree.top() + "/socket");
  ASSERT_TRUE(sock.bound());
  ProcessOptions options;
  options.timeout_seconds = 300;
  options.environment = {"TOKENSURVEY_FAULT_SWAP=b.h " + tree.top() + "/socket"};
  const ProcessResult result = RunInTree(TOKENSURVEY_FAULTY_EXE, tree, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(SameBytes(result.output,
                        Report(report_path + "\\z.h,LAST           , ,fP,  , ,  , , \r\n\r\n",
                               ",LAST, ,fP,  , ,  , , \r\n", "")));
}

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
