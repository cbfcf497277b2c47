// Faults made for real and met by the real executable: files that cannot be
// opened or read, and standard output that cannot be written. A run that
// meets one writes everything up to it, then the failure report, and exits
// with status 1; it never dies by a signal, hangs, or exits 0.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/report_check.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace tokensurvey::testing {
namespace {

ProcessResult RunTool(const TempTree& tree, ProcessOptions options = {}) {
  return RunInTree(TOKENSURVEY_EXE, tree, std::move(options));
}

// Every case's tree: a header and a C file before the fault ("a"), and after
// it ("z"), so the report shows that the run stops exactly there.
void WriteFilesAroundTheFault(const TempTree& tree) {
  tree.WriteFile("a.h", "{ \"ONE\", T_CMD }\n");
  tree.WriteFile("a.c", "checkstring(\"K1\")\n");
  tree.WriteFile("z.h", "{ \"LAST\", T_FUN }\n");
  tree.WriteFile("z.c", "checkstring(\"K9\")\n");
}

constexpr std::string_view kRowsOfA = "..\\Source\\a.h,ONE            ,C,  ,  , ,  , , \r\n\r\n";
constexpr std::string_view kRowsOfAAndZ =
    "..\\Source\\a.h,ONE            ,C,  ,  , ,  , , \r\n\r\n"
    "..\\Source\\z.h,LAST           , ,fP,  , ,  , , \r\n\r\n";
constexpr std::string_view kSortedRows =
    ",LAST, ,fP,  , ,  , , \r\n"
    ",ONE,C,  ,  , ,  , , \r\n";
constexpr std::string_view kCRowsOfA = "extracted from ..\\Source\\a.c\r\n ,K1\r\n\r\n";

// Output of a run that fails at the header file between a.h and z.h.
std::string FailsAtHeader(std::string_view text) {
  return std::string(kHeaderTitle) + std::string(kRowsOfA) + FailureReport(text);
}

// Output of a run that fails at the C file between a.c and z.c.
std::string FailsAtCFile(std::string_view text) {
  return ReportUpToCFiles(kRowsOfAAndZ, kSortedRows) + std::string(kCRowsOfA) + FailureReport(text);
}

// The tool on tree at every descriptor limit from the least it starts with
// up to highest: each run ends well with the whole report.
void ExpectTheWholeReportUpToLimit(const TempTree& tree, const std::string& whole,
                                   std::size_t highest) {
#ifdef TOKENSURVEY_SANITIZED
  const std::size_t lowest = 5;  // the sanitizers' runtime reads /proc/self/maps
#else
  const std::size_t lowest = 4;
#endif
  for (std::size_t limit = lowest; limit <= highest; ++limit) {
    ProcessOptions options;
    options.open_file_limit = limit;
    const ProcessResult result = RunTool(tree, options);
    EXPECT_EQ(result.exit_status, 0) << limit;
    EXPECT_TRUE(SameBytes(result.output, whole)) << limit;
    EXPECT_EQ(result.errors, "") << limit;
  }
}

void Chmod(const TempTree& tree, const std::string& relative, mode_t mode) {
  ASSERT_EQ(chmod((tree.source() + "/" + relative).c_str(), mode), 0) << relative;
}

struct FileFault {
  std::string name;
  std::function<void(const TempTree&)> make;
  std::string expected;
};

TEST(FaultTest, AFileThatCannotBeOpenedOrReadEndsTheRunThere) {
  const bool have_proc = access("/proc/self/mem", F_OK) == 0;
  const FileFault faults[] = {
      {"dangling link as a C file", [](const TempTree& t) { t.MakeLink("m.c", "gone.c"); },
       FailsAtCFile("File not found")},
      {"header without read permission",
       [](const TempTree& t) {
         t.WriteFile("m.h", "{ \"HIDDEN\", T_CMD }\n");
         Chmod(t, "m.h", 0);
       },
       FailsAtHeader("File access denied")},
      {"C file without read permission",
       [](const TempTree& t) {
         t.WriteFile("m.c", "checkstring(\"HIDDEN\")\n");
         Chmod(t, "m.c", 0);
       },
       FailsAtCFile("File access denied")},
      {"link into a directory that cannot be searched",
       [](const TempTree& t) {
         t.WriteFile("locked/x.c", "checkstring(\"HIDDEN\")\n");
         Chmod(t, "locked", 0);
         t.MakeLink("m.c", "locked/x.c");
       },
       FailsAtCFile("File access denied")},
      {"link to itself", [](const TempTree& t) { t.MakeLink("m.h", "m.h"); },
       FailsAtHeader("Invalid filename")},
      {"two links to each other",
       [](const TempTree& t) {
         t.MakeLink("m.h", "n.h");
         t.MakeLink("n.h", "m.h");
       },
       FailsAtHeader("Invalid filename")},
      // /proc/self/mem opens, but its first read, at address 0, fails with EIO.
      {"header whose first read fails",
       [](const TempTree& t) { t.MakeLink("m.h", "/proc/self/mem"); },
       FailsAtHeader("I/O error 5")},
      {"C file whose first read fails",
       [](const TempTree& t) { t.MakeLink("m.c", "/proc/self/mem"); }, FailsAtCFile("I/O error 5")},
  };
  for (const FileFault& fault : faults) {
    if (!have_proc && fault.name.find("read fails") != std::string::npos) continue;
    TempTree tree(TempTree::Reach::kEveryUser);
    WriteFilesAroundTheFault(tree);
    tree.OpenToOthers();
    fault.make(tree);
    ProcessOptions options;
    options.run_as_user = UserBoundByPermissions();
    const ProcessResult result = RunTool(tree, options);
    EXPECT_EQ(result.signal, 0) << fault.name;
    EXPECT_EQ(result.exit_status, 1) << fault.name;
    EXPECT_TRUE(SameBytes(MaskAddress(result.output), fault.expected)) << fault.name;
    EXPECT_EQ(result.errors, "") << fault.name;  // an input failure is told on standard output
  }
}

TEST(FaultTest, RunningOutOfMemoryEndsTheRunWithItsOwnReport) {
#if defined(TOKENSURVEY_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  // A token named by 10^9 bytes under a limit of 256 MB: the table cannot
  // hold its name.
  std::size_t limit = 256 * 1024 * 1024;
#if defined(TOKENSURVEY_EMULATED)
  if (sizeof(void*) < 8) {
    GTEST_SKIP() << "qemu-user reserves a 32-bit guest's whole address space as it starts";
  }
  limit *= 2;
#endif
  TempTree tree;
  WriteFilesAroundTheFault(tree);
  const int fd = open((tree.source() + "/m.h").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  constexpr std::string_view kHead = "{ T_CMD \"";
  constexpr std::string_view kTail = "\" }\n";
  constexpr off_t kTailAt = static_cast<off_t>(kHead.size()) + 1000 * 1000 * 1000;
  ASSERT_EQ(pwrite(fd, kHead.data(), kHead.size(), 0), static_cast<ssize_t>(kHead.size()));
  // The name's NUL bytes are a hole that costs no disk.
  ASSERT_EQ(pwrite(fd, kTail.data(), kTail.size(), kTailAt), static_cast<ssize_t>(kTail.size()));
  close(fd);
  ProcessOptions options;
  options.memory_limit = limit;
  const ProcessResult result = RunTool(tree, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(SameBytes(MaskAddress(result.output),
                        std::string(kHeaderTitle) + std::string(kRowsOfA) +
                            "Exception EOutOfMemory in module tokensurvey at XXXXXXXX.\n"
                            "Out of memory.\r\n"));
#endif
}

TEST(FaultTest, EveryAddressSpaceLimitGivesTheReportOrAPrefixAndOutOfMemory) {
#if defined(TOKENSURVEY_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit here allows";
#elif defined(TOKENSURVEY_EMULATED)
  GTEST_SKIP() << "qemu-user needs 128 MiB for its code buffer alone: limits that bind the tool "
                  "bind the emulator first";
#else
  // From limits too small for the loader itself, up in steps of 64 KiB to
  // the first that lets the run complete: once the program loads, every run
  // ends with the whole report, or with a prefix of it and the
  // out-of-memory report; never by a signal.
  TempTree tree;
  WriteFilesAroundTheFault(tree);
  const std::string whole =
      Report(kRowsOfAAndZ, kSortedRows,
             std::string(kCRowsOfA) + "extracted from ..\\Source\\z.c\r\n ,K9\r\n\r\n");
  const std::string out_of_memory =
      "Exception EOutOfMemory in module tokensurvey at XXXXXXXX.\nOut of memory.\r\n";
  bool loader_answered = false;  // the loader said it could not map the libraries
  bool loaded = false;
  int answers_with_report = 0;
  for (std::size_t limit = 64 * 1024; limit <= 64 * 1024 * 1024; limit += 64 * 1024) {
    ProcessOptions options;
    options.memory_limit = limit;
    const ProcessResult result = RunTool(tree, options);
    const std::string where = "limit " + std::to_string(limit / 1024) + " KiB";
    if (!loaded) {
      // Below the loader's needs it dies at once; then it fails to load the
      // libraries and says so.
      if (result.signal != 0 && !loader_answered) continue;
      if (result.exit_status == 127 && result.output.empty()) {
        loader_answered = true;
        continue;
      }
      loaded = true;
    }
    ASSERT_EQ(result.signal, 0) << where;
    EXPECT_EQ(result.errors, "") << where;
    if (result.exit_status == 0) {
      EXPECT_TRUE(SameBytes(result.output, whole)) << where;
      EXPECT_GT(answers_with_report, 0) << "no limit ended with the out-of-memory report";
      return;
    }
    ASSERT_EQ(result.exit_status, 1) << where;
    const std::string output = MaskAddress(result.output);
    ASSERT_GE(output.size(), out_of_memory.size()) << where;
    const std::size_t cut = output.size() - out_of_memory.size();
    EXPECT_EQ(output.substr(cut), out_of_memory) << where;
    EXPECT_TRUE(SameBytes(output.substr(0, cut), std::string_view(whole).substr(0, cut))) << where;
    ++answers_with_report;
  }
  FAIL() << "the run never completed under 64 MiB";
#endif
}

TEST(FaultTest, AFewDescriptorsAreEnough) {
  // Forty headers and forty C files in four directories. Without files
  // opened ahead the run needs one descriptor beyond the standard three;
  // with any limit from there on, the files it cannot open ahead are opened
  // at their turn and the report is whole. (Below it the loader itself
  // cannot open the C++ library.)
  TempTree tree;
  std::string header_rows;
  std::string sorted_rows;
  std::string c_rows;
  for (int d = 0; d < 4; ++d) {
    for (int f = 0; f < 10; ++f) {
      const std::string name = std::to_string(d) + std::to_string(f);
      const std::string path = "d" + std::to_string(d) + "\\f" + std::to_string(f);
      tree.WriteFile("d" + std::to_string(d) + "/f" + std::to_string(f) + ".h",
                     "{ \"T" + name + "\", T_CMD }\n");
      tree.WriteFile("d" + std::to_string(d) + "/f" + std::to_string(f) + ".c",
                     "checkstring(\"K" + name + "\")\n");
      header_rows +=
          "..\\Source\\" + path + ".h,T" + name + "            ,C,  ,  , ,  , , \r\n\r\n";
      sorted_rows += ",T" + name + ",C,  ,  , ,  , , \r\n";
      c_rows += "extracted from ..\\Source\\" + path + ".c\r\n ,K" + name + "\r\n\r\n";
    }
  }
  const std::string whole = Report(header_rows, sorted_rows, c_rows);
  ExpectTheWholeReportUpToLimit(tree, whole, 24);
}

TEST(FaultTest, HeldDirectoriesLeaveADescriptorForTheNextOpen) {
  // a holds two subdirectories, so the walk holds it while it walks b,
  // which has a subdirectory of its own: b is held only while that leaves
  // a descriptor free to open c from it. Whatever the limit from 4 on, the
  // walk and the pass hold no more than leaves them the next open.
  TempTree tree;
  tree.WriteFile("a/b/c/x.h", "{ \"X\", T_CMD }\n");
  tree.WriteFile("a/b/c/d/w.h", "{ \"W\", T_CMD }\n");
  tree.WriteFile("a/z/y.h", "{ \"Y\", T_CMD }\n");
  const std::string whole = Report(
      "..\\Source\\a\\b\\c\\x.h,X              ,C,  ,  , ,  , , \r\n\r\n"
      "..\\Source\\a\\b\\c\\d\\w.h,W              ,C,  ,  , ,  , , \r\n\r\n"
      "..\\Source\\a\\z\\y.h,Y              ,C,  ,  , ,  , , \r\n\r\n",
      ",W,C,  ,  , ,  , , \r\n,X,C,  ,  , ,  , , \r\n,Y,C,  ,  , ,  , , \r\n", "");
  ExpectTheWholeReportUpToLimit(tree, whole, 8);
}

// A chain of depth nested directories named name below the root, an empty
// x.h at every every-th level (none for 0) and files at its bottom, made
// and removed one level at a time, each step relative to the one above: no
// one path reaches the bottom, and a removal by paths would take quadratic
// time.
class NestedDirectories {
 public:
  NestedDirectories(const TempTree& tree, std::size_t depth, const std::string& name,
                    std::size_t every,
                    const std::vector<std::pair<std::string, std::string>>& files)
      : depth_(depth), name_(name), every_(every) {
    int fd = open(tree.source().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t level = 1; level <= depth && fd >= 0; ++level) {
      mkdirat(fd, name.c_str(), 0755);
      const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
      if (fd >= 0 && HasSideFile(level)) WriteAt(fd, "x.h", "");
    }
    if (fd < 0) throw std::runtime_error("cannot make the nested directories");
    for (const auto& [file, bytes] : files) {
      WriteAt(fd, file, bytes);
      names_.push_back(file);
    }
    bottom_ = fd;
  }
  NestedDirectories(const NestedDirectories&) = delete;
  NestedDirectories& operator=(const NestedDirectories&) = delete;
  ~NestedDirectories() {
    for (const std::string& file : names_) unlinkat(bottom_, file.c_str(), 0);
    int fd = bottom_;
    for (std::size_t level = depth_; level >= 1 && fd >= 0; --level) {
      if (HasSideFile(level)) unlinkat(fd, "x.h", 0);
      const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      if (parent >= 0) unlinkat(parent, name_.c_str(), AT_REMOVEDIR);
      fd = parent;
    }
    if (fd >= 0) close(fd);
  }

 private:
  bool HasSideFile(std::size_t level) const { return every_ != 0 && level % every_ == 0; }

  static void WriteAt(int directory, const std::string& file, const std::string& bytes) {
    const int fd = openat(directory, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("cannot write " + file);
    }
    close(fd);
  }

  std::size_t depth_;
  std::string name_;
  std::size_t every_;
  std::vector<std::string> names_;
  int bottom_ = -1;
};

// Deep trees whose paths are far longer than one system call takes.
struct DeepTree {
  const char* label;
  std::size_t depth;
  std::size_t name_size;  // of each directory's name, all of one letter
  std::size_t every;      // an empty x.h at every every-th level, or none
};

class DeepTreeTest : public ::testing::TestWithParam<DeepTree> {};

// The manual page states the need: a walk and a pass that open each
// directory from the one above it hold the same few descriptors however
// long the paths are, 5 in all, the standard three included. One fewer is
// a failure of the run, reported as such.
TEST_P(DeepTreeTest, NeedsFiveDescriptors) {
#ifdef TOKENSURVEY_EMULATED
  GTEST_SKIP() << "qemu-user holds descriptors of its own beside the guest's";
#else
  const DeepTree& deep = GetParam();
  const std::string name(deep.name_size, 'd');
  TempTree tree;
  const NestedDirectories chain(
      tree, deep.depth, name, deep.every,
      {{"deep.h", "{ \"DEEP\", T_CMD }\n"}, {"deep.c", "checkstring(\"K\")\n"}});
  std::string path = "..\\Source";
  for (std::size_t level = 0; level < deep.depth; ++level) path += "\\" + name;
  const std::string whole =
      Report(path + "\\deep.h,DEEP           ,C,  ,  , ,  , , \r\n\r\n",
             ",DEEP,C,  ,  , ,  , , \r\n", "extracted from " + path + "\\deep.c\r\n ,K\r\n\r\n");
  // The sanitizers' runtime opens its files at start, before the walk
  // needs its own, so the need is the same under them.
  const std::size_t need = 5;
  ProcessOptions options;
  options.open_file_limit = need;
  const ProcessResult enough = RunTool(tree, options);
  EXPECT_EQ(enough.exit_status, 0);
  EXPECT_TRUE(SameBytes(enough.output, whole));
  EXPECT_EQ(enough.errors, "");

#ifndef TOKENSURVEY_SANITIZED  // UBSan checks a thrown object's type through a pipe of its own
  // One short, the walk runs out while it opens a directory to list it,
  // before the first row is written.
  options.open_file_limit = need - 1;
  const ProcessResult short_of_one = RunTool(tree, options);
  EXPECT_EQ(short_of_one.signal, 0);
  EXPECT_EQ(short_of_one.exit_status, 1);
  EXPECT_EQ(MaskAddress(short_of_one.output), FailureReport("Too many open files"));
#endif
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DeepTreeTest,
    ::testing::Values(DeepTree{"TenThousandLevels", 10000, 1, 0},        // paths of 20,000 bytes
                      DeepTree{"FortyFiveThousandLevels", 45000, 1, 0},  // of 90,000 bytes
                      DeepTree{"AHeaderEveryThousandLevels", 10000, 1, 1000},
                      DeepTree{"LongNames", 20, 255, 0}),  // 5,137 bytes of 255-byte names
    [](const ::testing::TestParamInfo<DeepTree>& info) { return std::string(info.param.label); });

// A tree whose report runs to many blocks: 500 tokens and 150,000 keywords,
// about 2 MB. Returns the report.
std::string WriteLargeReportTree(const TempTree& tree) {
  std::string header;
  std::string rows = "..\\Source\\big.h";
  std::string sorted;
  for (int i = 0; i < 500; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "T%04d", i);
    header += "{ \"" + std::string(name) + "\", T_CMD }\n";
    rows += "," + std::string(name) + "          ,C,  ,  , ,  , , \r\n";
    sorted += "," + std::string(name) + ",C,  ,  , ,  , , \r\n";
  }
  std::string c_file;
  std::string c_rows = "extracted from ..\\Source\\big.c\r\n";
  for (int i = 0; i < 150000; ++i) {
    const std::string keyword = "K" + std::to_string(i);
    c_file += "  if (checkstring(p, \"" + keyword + "\")) return;\n";
    c_rows += " ," + keyword + "\r\n";
  }
  tree.WriteFile("big.h", header);
  tree.WriteFile("big.c", c_file);
  return Report(rows + "\r\n", sorted, c_rows + "\r\n");
}

TEST(FaultTest, AReaderQuittingAtAnyPointEndsTheRunWithoutASignal) {
  TempTree tree;
  const std::string report = WriteLargeReportTree(tree);
  ASSERT_GT(report.size(), 1500000U);
  // Within the first block, at the pipe's size, just past the first block,
  // and deep in the C section.
  for (const std::size_t limit : {1U, 65536U, 262145U, 1000000U}) {
    ProcessOptions options;
    options.read_limit = limit;
    const ProcessResult result = RunTool(tree, options);
    EXPECT_EQ(result.signal, 0) << limit;
    EXPECT_EQ(result.exit_status, 1) << limit;
    EXPECT_TRUE(SameBytes(result.output, std::string_view(report).substr(0, limit))) << limit;
    EXPECT_EQ(result.errors, "") << limit;  // a reader that quit is no failure to tell
  }
}

TEST(FaultTest, ClosedOutputAndFullDiskFailAtTheFirstBlock) {
  TempTree tree;
  WriteLargeReportTree(tree);
  const std::string c_file = ReadWholeFile(tree.source() + "/big.c");
  // Nothing reaches standard output, so the failure is told on standard
  // error: a closed stream fails with EBADF, a full disk with ENOSPC.
  const struct {
    StdoutTarget target;
    std::string errors;
  } cases[] = {{StdoutTarget::kClosed, FailureReport("I/O error 9")},
               {StdoutTarget::kDevFull, FailureReport("I/O error 28")}};
  for (const auto& c : cases) {
    ProcessOptions options;
    options.stdout_target = c.target;
    const ProcessResult result = RunTool(tree, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(MaskAddress(result.errors), c.errors);
  }
  // With standard output closed, no block went into a file the run opened.
  EXPECT_EQ(ReadWholeFile(tree.source() + "/big.c"), c_file);
}

TEST(FaultTest, AFileSizeLimitIsAFailureNotASignal) {
  // Under "ulimit -f" a write past the limit raises SIGXFSZ, which would end
  // the run without a word; the write must fail (EFBIG) instead. The file
  // then holds exactly the bytes up to the limit: the failure report finds
  // no room either.
  TempTree tree;
  const std::string report = WriteLargeReportTree(tree);
  ProcessOptions options;
  options.stdout_target = StdoutTarget::kFile;
  options.stdout_path = tree.top() + "/report.txt";
  options.file_size_limit = 300000;
  const ProcessResult result = RunTool(tree, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(SameBytes(ReadWholeFile(options.stdout_path),
                        std::string_view(report).substr(0, options.file_size_limit)));
  EXPECT_EQ(MaskAddress(result.errors), FailureReport("I/O error 27"));  // EFBIG
}

TEST(FaultTest, ANonBlockingPipeThatFillsUpIsWaitedFor) {
  // A pipe left non-blocking by whoever made it refuses a write with EAGAIN
  // whenever it is full. The reader is still there: the run waits for room
  // and completes, as it does on a blocking pipe.
  TempTree tree;
  const std::string report = WriteLargeReportTree(tree);
  ProcessOptions options;
  options.stdout_target = StdoutTarget::kNonBlockingPipe;
  const ProcessResult result = RunTool(tree, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(SameBytes(result.output, report));

  // A reader that quits is no reason to wait: the run fails at once.
  options.read_limit = 100000;
  const ProcessResult cut = RunTool(tree, options);
  EXPECT_EQ(cut.signal, 0);
  EXPECT_EQ(cut.exit_status, 1);
  EXPECT_TRUE(SameBytes(cut.output, std::string_view(report).substr(0, options.read_limit)));
}

TEST(FaultTest, ATerminalGetsTheSameBytes) {
  TempTree tree;
  WriteFilesAroundTheFault(tree);
  ProcessOptions options;
  options.stdout_target = StdoutTarget::kTerminal;
  const ProcessResult whole = RunTool(tree, options);
  EXPECT_EQ(whole.signal, 0);
  EXPECT_EQ(whole.exit_status, 0);
  EXPECT_TRUE(
      SameBytes(whole.output,
                Report(kRowsOfAAndZ, kSortedRows,
                       std::string(kCRowsOfA) + "extracted from ..\\Source\\z.c\r\n ,K9\r\n\r\n")));
}

TEST(FaultTest, ATerminalHangUpEndsTheRunAsItEndsAnyProgram) {
  // The controlling terminal goes away while the report is being written.
  // The tool leaves SIGHUP as it found it: by default the hang-up ends it,
  // as it ends any program that has not asked otherwise.
  TempTree tree;
  const std::string report = WriteLargeReportTree(tree);
  ProcessOptions options;
  options.stdout_target = StdoutTarget::kTerminal;
  options.read_limit = 1000;
  const ProcessResult hung_up = RunTool(tree, options);
  EXPECT_EQ(hung_up.signal, SIGHUP);
  EXPECT_TRUE(SameBytes(hung_up.output, std::string_view(report).substr(0, options.read_limit)));
  EXPECT_EQ(hung_up.errors, "");

  // With SIGHUP ignored, as under nohup, the run goes on and its next write
  // to the terminal that is gone fails with EIO: a failure of the run.
  options.ignore_hangup = true;
  const ProcessResult kept = RunTool(tree, options);
  EXPECT_EQ(kept.signal, 0);
  EXPECT_EQ(kept.exit_status, 1);
  EXPECT_TRUE(SameBytes(kept.output, std::string_view(report).substr(0, options.read_limit)));
  EXPECT_EQ(MaskAddress(kept.errors), FailureReport("I/O error 5"));
}

}  // namespace
}  // namespace tokensurvey::testing
