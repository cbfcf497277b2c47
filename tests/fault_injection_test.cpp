// Every call of the tool's host services failed in turn, one run per call,
// on a small tree: each open, read and close of a source file, each open,
// listing and close of a directory, each write to standard output and each
// allocation, with the errors that matter for it. The runs use
// tokensurvey_faulty, the tool built with a layer that fails the call the
// test names (support/fault_injection.cpp). Every run's whole outcome is
// checked: standard output byte for byte, standard error, the exit status,
// and that no descriptor is left open (the layer fails the run otherwise;
// the asan build adds the leak check for memory).
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/report_check.h"
#include "support/run_process.h"
#include "support/temp_tree.h"

namespace tokensurvey::testing {
namespace {

// The tree: two directories, each with a header and a C file, and a header
// that holds no token line. Walk order: a.h, z.h, sub\b.h; a.c, sub\b.c.
void WriteTree(const TempTree& tree) {
  tree.WriteFile("a.h", "{ \"ABS\", T_FUN }\n{ \"SGN, T_CMD }\n");
  tree.WriteFile("z.h", "#define NOTHING 1\n");
  tree.WriteFile("a.c", "if (checkstring(p, \"ELSE\")) return;\n");
  tree.WriteFile("sub/b.h", "{ \"PRINT\", T_CMD }\n");
  tree.WriteFile("sub/b.c", "checkstring(p, \"THEN\");\n");
}

// The files of each pass in list order, as the host opens them.
const std::vector<std::string> kHeaderPass = {"../Source/a.h", "../Source/z.h",
                                              "../Source/sub/b.h"};
const std::vector<std::string> kCPass = {"../Source/a.c", "../Source/sub/b.c"};

// Which directories a walk passed over: none, the subdirectory, or the root
// (and so everything).
enum class Dropped { kNothing, kSub, kRoot };

// The report when the header walk and the C walk pass over what is named.
std::string ExpectedReport(Dropped headers = Dropped::kNothing,
                           Dropped c_files = Dropped::kNothing) {
  std::string header_rows;
  std::string sorted_rows;
  if (headers != Dropped::kRoot) {
    header_rows +=
        "..\\Source\\a.h,ABS            , ,fP,  , ,  , , \r\n"
        "FORMAT ERROR: { \"SGN, T_CMD }\r\n"
        "\r\n";
    sorted_rows += ",ABS, ,fP,  , ,  , , \r\n";
  }
  if (headers == Dropped::kNothing) {
    header_rows += "..\\Source\\sub\\b.h,PRINT          ,C,  ,  , ,  , , \r\n\r\n";
    sorted_rows += ",PRINT,C,  ,  , ,  , , \r\n";
  }
  std::string c_rows;
  if (c_files != Dropped::kRoot) c_rows += "extracted from ..\\Source\\a.c\r\n ,ELSE\r\n\r\n";
  if (c_files == Dropped::kNothing)
    c_rows += "extracted from ..\\Source\\sub\\b.c\r\n ,THEN\r\n\r\n";
  return Report(header_rows, sorted_rows, c_rows);
}

std::string FaultyFailure(std::string_view class_name, std::string_view text) {
  return "Exception " + std::string(class_name) + " in module tokensurvey_faulty at XXXXXXXX.\n" +
         std::string(text) + ".\r\n";
}

std::string IoFailureReport(std::string_view text) { return FaultyFailure("EInOutError", text); }
const std::string kOutOfMemoryReport = FaultyFailure("EOutOfMemory", "Out of memory");

struct Outcome {
  std::string output;
  std::string errors;
  int exit_status = 0;
};

// One call of a service, as the clean run traced it.
struct Call {
  std::string service;
  long index = 0;
  std::string detail;   // path, or size
  std::size_t written;  // report bytes on standard output before the call
  bool early = false;   // a file opened ahead of its turn, or its directory
};

std::vector<Call> ParseTrace(const std::string& trace) {
  std::vector<Call> calls;
  std::istringstream lines(trace);
  std::string line;
  std::size_t written = 0;
  std::set<std::string> closed;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Call call;
    fields >> call.service >> call.index >> call.detail;
    call.written = written;
    if (call.service == "write") written += std::stoul(call.detail);
    if (call.service == "file-close") closed.insert(call.detail);
    if (call.service == "file-open") {
      // A file is opened at its turn once the file before it in its pass is
      // closed; the first of a pass always is.
      for (const std::vector<std::string>* pass : {&kHeaderPass, &kCPass}) {
        for (std::size_t i = 1; i < pass->size(); ++i) {
          if ((*pass)[i] == call.detail) call.early = closed.count((*pass)[i - 1]) == 0;
        }
      }
    }
    calls.push_back(call);
  }
  // A directory the pass holds to open files from is opened for the file
  // opened next, so it is early when that file is.
  for (std::size_t i = calls.size(); i-- > 0;) {
    if (calls[i].service != "dir-hold") continue;
    for (std::size_t next = i + 1; next < calls.size(); ++next) {
      if (calls[next].service == "file-open") {
        calls[i].early = calls[next].early;
        break;
      }
    }
  }
  return calls;
}

struct Fault {
  std::string service;
  int error;
  bool stay = false;
};

std::string TextOf(int error) {
  switch (error) {
    case ENOENT:
      return "File not found";
    case ENOTDIR:
    case ELOOP:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(error);
  }
}

// What a run must give when call fails as fault says; clean is the whole
// report. The walk comes before anything is written.
Outcome Expect(const Call& call, const Fault& fault, const std::string& clean) {
  const std::string before = clean.substr(0, call.written);
  const Outcome whole{clean, "", 0};
  const Outcome io_failure{before + IoFailureReport(TextOf(fault.error)), "", 1};
  const bool retried = fault.error == EINTR || fault.error == EAGAIN;
  if (call.service == "file-open" || call.service == "dir-hold") {
    return call.early ? whole : io_failure;
  }
  if (call.service == "file-read" || call.service == "file-close") {
    return retried && !fault.stay ? whole : io_failure;
  }
  if (call.service == "dir-open" || call.service == "dir-list") {
    if (fault.error == EMFILE || fault.error == ENFILE) return io_failure;
    if (fault.error == ENOMEM) return {before + kOutOfMemoryReport, "", 1};
    // The one walk lists each directory for both scans.
    const Dropped dropped =
        call.detail.size() > 4 && call.detail.substr(call.detail.size() - 4) == "/sub"
            ? Dropped::kSub
            : Dropped::kRoot;
    return {ExpectedReport(dropped, dropped), "", 0};
  }
  if (call.service == "dir-close") return whole;
  if (call.service == "write") {
    if (retried && !fault.stay) return whole;
    const std::string report = IoFailureReport(TextOf(fault.error));
    // The failure report is tried on standard output too, and gets there
    // when only the one write failed.
    return {before + (fault.stay ? "" : report), fault.error == EPIPE ? "" : report, 1};
  }
  return {before + kOutOfMemoryReport, "", 1};  // alloc
}

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteTree(tree_); }

  ProcessResult Run(StdoutTarget target, const std::vector<std::string>& environment) {
    ProcessOptions options;
    options.stdout_target = target;
    options.environment = environment;
    return RunInTree(TOKENSURVEY_FAULTY_EXE, tree_, options);
  }

  // A run without a fault, traced: the calls it makes, in order.
  std::vector<Call> TraceCleanRun(StdoutTarget target) {
    const std::string trace = tree_.top() + "/trace.txt";
    const ProcessResult result = Run(target, {"TOKENSURVEY_FAULT_TRACE=" + trace});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(SameBytes(result.output, ExpectedReport()));
    return ParseTrace(ReadWholeFile(trace));
  }

  // Fails each call of each fault's service in turn and checks every outcome.
  void FailEveryCall(StdoutTarget target, const std::vector<Call>& calls,
                     const std::vector<Fault>& faults) {
    const std::string clean = ExpectedReport();
    for (const Fault& fault : faults) {
      for (const Call& call : calls) {
        if (call.service != fault.service) continue;
        const std::string plan = call.service + " " + std::to_string(call.index) + " " +
                                 std::to_string(fault.error) + (fault.stay ? " stay" : "");
        const ProcessResult result = Run(target, {"TOKENSURVEY_FAULT=" + plan});
        const Outcome expected = Expect(call, fault, clean);
        const std::string where = plan + " (" + call.detail + ")";
        EXPECT_EQ(result.signal, 0) << where;
        EXPECT_EQ(result.exit_status, expected.exit_status) << where << "\n" << result.errors;
        EXPECT_TRUE(SameBytes(MaskAddress(result.output), expected.output)) << where;
        EXPECT_EQ(MaskAddress(result.errors), expected.errors) << where;
        ++runs_;
      }
    }
  }

  TempTree tree_;
  int runs_ = 0;
};

// The host calls a file pass and a walk make, with the errors that matter:
// each that the host can give, one a retry must absorb (EINTR), and running
// out of descriptors or memory.
const std::vector<Fault> kFileAndDirectoryFaults = {
    {"file-open", ENOENT}, {"file-open", EACCES}, {"file-open", ELOOP},  {"file-open", EMFILE},
    {"file-open", ENFILE}, {"file-open", EIO},    {"file-read", EIO},    {"file-read", EINTR},
    {"file-read", EISDIR}, {"file-close", EIO},   {"file-close", EINTR}, {"dir-open", ENOENT},
    {"dir-open", ENOTDIR}, {"dir-open", EACCES},  {"dir-open", EPERM},   {"dir-open", EIO},
    {"dir-open", ELOOP},   {"dir-open", EMFILE},  {"dir-open", ENFILE},  {"dir-open", ENOMEM},
    {"dir-list", EIO},     {"dir-list", ENOMEM},  {"dir-close", EIO},    {"dir-hold", ENOENT},
    {"dir-hold", EACCES},  {"dir-hold", EMFILE},
};

const std::vector<Fault> kWriteFaults = {
    {"write", ENOSPC}, {"write", EIO},    {"write", EPIPE},        {"write", EFBIG},
    {"write", EINTR},  {"write", EAGAIN}, {"write", ENOSPC, true}, {"write", EPIPE, true},
};

// Memory that runs out for one allocation, and memory that stays exhausted.
const std::vector<Fault> kAllocationFaults = {{"alloc", ENOMEM}, {"alloc", ENOMEM, true}};

TEST_F(FaultInjectionTest, EveryFileAndDirectoryCallFailedInTurn) {
  const std::vector<Call> calls = TraceCleanRun(StdoutTarget::kTerminal);
  FailEveryCall(StdoutTarget::kTerminal, calls, kFileAndDirectoryFaults);
  // Redirected, what is held back when the failure comes goes out first.
  FailEveryCall(StdoutTarget::kPipe, calls, kFileAndDirectoryFaults);
  EXPECT_GT(runs_, 150);
}

TEST_F(FaultInjectionTest, EveryWriteFailedInTurn) {
  // On a terminal every piece of a row is a write of its own.
  FailEveryCall(StdoutTarget::kTerminal, TraceCleanRun(StdoutTarget::kTerminal), kWriteFaults);
  // Redirected, this small report is one write at the end.
  FailEveryCall(StdoutTarget::kPipe, TraceCleanRun(StdoutTarget::kPipe), kWriteFaults);
  EXPECT_GT(runs_, 300);
}

TEST_F(FaultInjectionTest, EveryAllocationFailedInTurn) {
  // On a terminal nothing is held back, so the trace says exactly how much
  // of the report comes before each allocation.
  const std::vector<Call> calls = TraceCleanRun(StdoutTarget::kTerminal);
  FailEveryCall(StdoutTarget::kTerminal, calls, kAllocationFaults);
  EXPECT_GT(runs_, 20);
}

TEST_F(FaultInjectionTest, RedirectedEveryAllocationFailedInTurnGivesAPrefixAndTheReport) {
  // Redirected, the report's block is taken with its first piece, so the
  // allocations are not those of a terminal run one for one: each outcome
  // must still be the report up to some point and then the failure report.
  const std::vector<Call> calls = TraceCleanRun(StdoutTarget::kPipe);
  const std::string clean = ExpectedReport();
  for (const bool stay : {false, true}) {
    for (const Call& call : calls) {
      if (call.service != "alloc") continue;
      const std::string plan =
          "alloc " + std::to_string(call.index) + " 12" + (stay ? " stay" : "");
      const ProcessResult result = Run(StdoutTarget::kPipe, {"TOKENSURVEY_FAULT=" + plan});
      const std::string output = MaskAddress(result.output);
      EXPECT_EQ(result.signal, 0) << plan;
      EXPECT_EQ(result.exit_status, 1) << plan;
      EXPECT_EQ(result.errors, "") << plan;
      ASSERT_GE(output.size(), kOutOfMemoryReport.size()) << plan;
      const std::size_t cut = output.size() - kOutOfMemoryReport.size();
      EXPECT_EQ(output.substr(cut), kOutOfMemoryReport) << plan;
      EXPECT_TRUE(SameBytes(output.substr(0, cut), clean.substr(0, cut))) << plan;
    }
  }
}

// Drops the tree's files from the page cache. False when that does not
// work here (tmpfs keeps files in memory): the first file is read back with
// a read that must not wait for the disk.
bool EvictTree(const TempTree& tree) {
  const std::vector<std::string> files = {"a.h", "z.h", "a.c", "sub/b.h", "sub/b.c"};
  for (const std::string& name : files) {
    const int fd = open((tree.source() + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    fsync(fd);  // dirty pages cannot be dropped
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
  const int fd = open((tree.source() + "/a.h").c_str(), O_RDONLY | O_CLOEXEC);
  char byte = 0;
  iovec room{&byte, 1};
  const bool evicted = preadv2(fd, &room, 1, 0, RWF_NOWAIT) < 0 && errno == EAGAIN;
  close(fd);
  return evicted;
}

// Whether the host can say that a file's data is in memory without reading
// it from disk (a read that must not wait). Where it cannot (an older kernel,
// or an emulator that does not pass the flag on), the tool announces every
// file it opens ahead.
bool HostTellsWhatIsInMemory(const TempTree& tree) {
  const int fd = open((tree.source() + "/a.h").c_str(), O_RDONLY | O_CLOEXEC);
  char byte = 0;
  iovec room{&byte, 1};
  const ssize_t n = preadv2(fd, &room, 1, 0, RWF_NOWAIT);
  const bool cannot_tell = n < 0 && (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL);
  close(fd);
  return !cannot_tell;
}

int CountAnnounced(const std::vector<Call>& calls) {
  int count = 0;
  for (const Call& call : calls) count += call.service == "advise" ? 1 : 0;
  return count;
}

TEST_F(FaultInjectionTest, FilesAreAnnouncedOnlyWhenTheTreeIsNotInMemory) {
  // Announcing a file that is in memory already costs time for nothing; a
  // tree that has to come from disk is announced as it is opened ahead.
  if (!HostTellsWhatIsInMemory(tree_)) {
    EXPECT_GT(CountAnnounced(TraceCleanRun(StdoutTarget::kPipe)), 0);
    GTEST_SKIP() << "this host cannot tell what is in memory: every file opened ahead is announced";
  }
  EXPECT_EQ(CountAnnounced(TraceCleanRun(StdoutTarget::kPipe)), 0);
  if (!EvictTree(tree_)) GTEST_SKIP() << "this file system keeps the tree in memory";
  EXPECT_GT(CountAnnounced(TraceCleanRun(StdoutTarget::kPipe)), 0);
}

}  // namespace
}  // namespace tokensurvey::testing
