// Every call of the tool's host services failed in turn, one run per call
// and each run a test of its own, on a small tree: each open, read and close of a source file, each
// open, listing and close of a directory, each write to standard output and each allocation, with
// the errors that matter for it. The runs use tokensurvey_faulty, the tool built with a layer that
// fails the call the test names (support/fault_injection.cpp). Every run's whole outcome is
// checked: standard output byte for byte, standard error, the exit status,
// and that no descriptor is left open (the layer fails the run otherwise;
// the asan build adds the leak check for memory).
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/failure_report.h"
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

// How the planned call fails: once, or every call from it on; an allocation
// may also fail as a string grown past what it can hold (std::length_error)
// or as the C++ runtime with no memory left to raise bad_alloc
// (std::terminate).
enum class Mode { kOnce, kStay, kLengthError, kTerminate };

// One row of a fault table: a service, the error its call fails with, and
// how. Every call of the service in a clean run is failed so in turn.
struct Fault {
  std::string service;
  int error;
  Mode mode = Mode::kOnce;
};

// One run: the fault, the call it hits, and where standard output goes.
struct FaultCase {
  Fault fault;
  Call call;
  StdoutTarget target;
};

std::string TextOf(int error) {
  FailureTextBuffer buffer;
  return std::string(IoFailureText(error, buffer));
}

// What a run must give when call fails as fault says; clean is the whole
// report. The walk comes before anything is written.
Outcome Expect(const Call& call, const Fault& fault, const std::string& clean) {
  const std::string before = clean.substr(0, call.written);
  const Outcome whole{clean, "", 0};
  const Outcome io_failure{before + IoFailureReport(TextOf(fault.error)), "", 1};
  const bool retried = fault.error == EINTR || fault.error == EAGAIN;
  const bool stay = fault.mode == Mode::kStay;
  if (call.service == "file-open" || call.service == "dir-hold") {
    return call.early ? whole : io_failure;
  }
  if (call.service == "file-read" || call.service == "file-close") {
    return retried && !stay ? whole : io_failure;
  }
  const bool sub = call.detail.size() > 4 && call.detail.substr(call.detail.size() - 4) == "/sub";
  if (call.service == "dir-open" || call.service == "dir-list") {
    if (fault.error == EMFILE || fault.error == ENFILE) return io_failure;
    // A whole path through more links than one call follows is opened again
    // a name at a time; a subdirectory is opened by its name alone.
    if (call.service == "dir-open" && fault.error == ELOOP && !stay && !sub) return whole;
    if (fault.error == ENOMEM) return {before + kOutOfMemoryReport, "", 1};
    // The one walk lists each directory for both scans.
    const Dropped dropped = sub ? Dropped::kSub : Dropped::kRoot;
    return {ExpectedReport(dropped, dropped), "", 0};
  }
  if (call.service == "dir-close") return whole;
  if (call.service == "write") {
    if (retried && !stay) return whole;
    const std::string report = IoFailureReport(TextOf(fault.error));
    // The failure report is tried on standard output too, and gets there
    // when only the one write failed.
    return {before + (stay ? "" : report), fault.error == EPIPE ? "" : report, 1};
  }
  return {before + kOutOfMemoryReport, "", 1};  // alloc
}

ProcessResult RunFaulty(const TempTree& tree, StdoutTarget target,
                        const std::vector<std::string>& environment) {
  ProcessOptions options;
  options.stdout_target = target;
  options.environment = environment;
  return RunInTree(TOKENSURVEY_FAULTY_EXE, tree, options);
}

// A run without a fault, traced: its outcome and the calls it makes, in
// order.
std::pair<ProcessResult, std::vector<Call>> TraceRun(const TempTree& tree, StdoutTarget target) {
  const std::string trace = tree.top() + "/trace.txt";
  ProcessResult result = RunFaulty(tree, target, {"TOKENSURVEY_FAULT_TRACE=" + trace});
  return {std::move(result), ParseTrace(ReadWholeFile(trace))};
}

// The same on a fresh tree of its own.
std::pair<ProcessResult, std::vector<Call>> TraceCleanRun(StdoutTarget target) {
  TempTree tree;
  WriteTree(tree);
  return TraceRun(tree, target);
}

// The calls of a clean run, traced once per process and target: the cases
// are made from them before the tests run.
const std::vector<Call>& CleanCalls(StdoutTarget target) {
  static std::map<StdoutTarget, std::vector<Call>> traced;
  if (!traced.contains(target)) traced[target] = TraceCleanRun(target).second;
  return traced[target];
}

// A case for each call of each fault's service, in a run traced with traced
// and failed with failed.
std::vector<FaultCase> CasesOf(const std::vector<Fault>& faults, StdoutTarget traced,
                               StdoutTarget failed) {
  std::vector<FaultCase> cases;
  for (const Fault& fault : faults) {
    for (const Call& call : CleanCalls(traced)) {
      if (call.service == fault.service) cases.push_back({fault, call, failed});
    }
  }
  return cases;
}

std::string PlanOf(const FaultCase& c) {
  constexpr const char* kModeWords[] = {"", " stay", " length", " terminate"};
  return c.call.service + " " + std::to_string(c.call.index) + " " + std::to_string(c.fault.error) +
         kModeWords[static_cast<int>(c.fault.mode)];
}

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << PlanOf(c) << " (" << c.call.detail << ")";
}

// "FileOpen3_ENOENT_Terminal": the service, its call, the error, the mode
// and where standard output goes, so a failing case says what it ran.
std::string NameOf(const ::testing::TestParamInfo<FaultCase>& info) {
  const FaultCase& c = info.param;
  constexpr const char* kModeNames[] = {"", "_Stay", "_LengthError", "_Terminate"};
  std::string name;
  bool word_start = true;
  for (const char letter : c.call.service) {
    if (letter == '-') {
      word_start = true;
      continue;
    }
    name +=
        word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter))) : letter;
    word_start = false;
  }
  const char* error = strerrorname_np(c.fault.error);
  name += std::to_string(c.call.index) + "_" +
          (error != nullptr ? std::string(error) : std::to_string(c.fault.error)) +
          kModeNames[static_cast<int>(c.fault.mode)];
  return name + (c.target == StdoutTarget::kTerminal ? "_Terminal" : "_Pipe");
}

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
    {"write", ENOSPC},
    {"write", EIO},
    {"write", EPIPE},
    {"write", EFBIG},
    {"write", EINTR},
    {"write", EAGAIN},
    {"write", ENOSPC, Mode::kStay},
    {"write", EPIPE, Mode::kStay},
};

// Memory that runs out for one allocation, memory that stays exhausted, a
// string that cannot grow, and a runtime that cannot even raise bad_alloc.
const std::vector<Fault> kAllocationFaults = {
    {"alloc", ENOMEM},
    {"alloc", ENOMEM, Mode::kStay},
    {"alloc", ENOMEM, Mode::kLengthError},
    {"alloc", ENOMEM, Mode::kTerminate},
};

const std::vector<Fault> kRedirectedAllocationFaults = {{"alloc", ENOMEM},
                                                        {"alloc", ENOMEM, Mode::kStay}};

// Each file and directory call failed on a terminal and redirected, where
// what is held back when the failure comes goes out first.
std::vector<FaultCase> FileAndDirectoryCases() {
  std::vector<FaultCase> cases =
      CasesOf(kFileAndDirectoryFaults, StdoutTarget::kTerminal, StdoutTarget::kTerminal);
  for (FaultCase& c :
       CasesOf(kFileAndDirectoryFaults, StdoutTarget::kTerminal, StdoutTarget::kPipe)) {
    cases.push_back(std::move(c));
  }
  return cases;
}

// On a terminal every piece of a row is a write of its own; redirected,
// this small report is one write at the end.
std::vector<FaultCase> WriteCases() {
  std::vector<FaultCase> cases =
      CasesOf(kWriteFaults, StdoutTarget::kTerminal, StdoutTarget::kTerminal);
  for (FaultCase& c : CasesOf(kWriteFaults, StdoutTarget::kPipe, StdoutTarget::kPipe)) {
    cases.push_back(std::move(c));
  }
  return cases;
}

// On a terminal nothing is held back, so the trace says exactly how much of
// the report comes before each allocation.
std::vector<FaultCase> AllocationCases() {
  return CasesOf(kAllocationFaults, StdoutTarget::kTerminal, StdoutTarget::kTerminal);
}

std::vector<FaultCase> RedirectedAllocationCases() {
  return CasesOf(kRedirectedAllocationFaults, StdoutTarget::kPipe, StdoutTarget::kPipe);
}

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteTree(tree_); }

  ProcessResult Run(StdoutTarget target, const std::vector<std::string>& environment) {
    return RunFaulty(tree_, target, environment);
  }

  TempTree tree_;
};

// Each case runs alone: the one call fails, and the whole outcome is checked.
class FailedCallTest : public FaultInjectionTest,
                       public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FailedCallTest, EndsAsItMust) {
  const FaultCase& c = GetParam();
  const ProcessResult result = Run(c.target, {"TOKENSURVEY_FAULT=" + PlanOf(c)});
  const Outcome expected = Expect(c.call, c.fault, ExpectedReport());
  if (c.call.service == "alloc") {
    // Nothing of a row goes out before all it needs is allocated: memory
    // that runs out comes between whole lines.
    const std::string before = ExpectedReport().substr(0, c.call.written);
    EXPECT_TRUE(before.empty() || before.ends_with("\r\n")) << before;
  }
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, expected.exit_status) << result.errors;
  EXPECT_TRUE(SameBytes(MaskAddress(result.output), expected.output));
  EXPECT_EQ(MaskAddress(result.errors), expected.errors);
}

INSTANTIATE_TEST_SUITE_P(FileAndDirectory, FailedCallTest,
                         ::testing::ValuesIn(FileAndDirectoryCases()), NameOf);
INSTANTIATE_TEST_SUITE_P(Write, FailedCallTest, ::testing::ValuesIn(WriteCases()), NameOf);
INSTANTIATE_TEST_SUITE_P(Allocation, FailedCallTest, ::testing::ValuesIn(AllocationCases()),
                         NameOf);

// Redirected, the report's block is taken with its first piece, so the
// allocations are not those of a terminal run one for one: each outcome
// must still be the report up to some point and then the failure report.
class RedirectedAllocationTest : public FaultInjectionTest,
                                 public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RedirectedAllocationTest, GivesAPrefixAndTheReport) {
  const ProcessResult result =
      Run(StdoutTarget::kPipe, {"TOKENSURVEY_FAULT=" + PlanOf(GetParam())});
  const std::string output = MaskAddress(result.output);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.errors, "");
  ASSERT_GE(output.size(), kOutOfMemoryReport.size());
  const std::size_t cut = output.size() - kOutOfMemoryReport.size();
  EXPECT_EQ(output.substr(cut), kOutOfMemoryReport);
  EXPECT_TRUE(SameBytes(output.substr(0, cut), ExpectedReport().substr(0, cut)));
  EXPECT_TRUE(cut == 0 || output.substr(cut - 2, 2) == "\r\n");  // after whole lines
}

INSTANTIATE_TEST_SUITE_P(Allocation, RedirectedAllocationTest,
                         ::testing::ValuesIn(RedirectedAllocationCases()), NameOf);

TEST(FaultTablesTest, CleanRunsGiveTheWholeReport) {
  for (const StdoutTarget target : {StdoutTarget::kTerminal, StdoutTarget::kPipe}) {
    const ProcessResult result = TraceCleanRun(target).first;
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(SameBytes(result.output, ExpectedReport()));
  }
}

TEST(FaultTablesTest, EveryTableReachesTheCallsOfACleanRun) {
  EXPECT_GT(FileAndDirectoryCases().size(), 150U);
  EXPECT_GT(WriteCases().size(), 300U);
  EXPECT_GT(AllocationCases().size(), 40U);
  EXPECT_GT(RedirectedAllocationCases().size(), 20U);
}

// The address of a failure report says which kind of failure it is: one
// address for every input or output failure, another for running out of
// memory, the same in every run (it is counted from the program's start,
// wherever the program was loaded).
TEST_F(FaultInjectionTest, EachKindOfFailureHasAnAddressOfItsOwn) {
  const std::vector<Call>& calls = CleanCalls(StdoutTarget::kTerminal);
  std::map<std::string, long> counts;
  for (const Call& call : calls) ++counts[call.service];
  const long middle = counts["alloc"] / 2;
  const std::vector<std::string> plans = {
      "file-open 1 2",
      "file-open 1 13",
      "file-read 2 5",
      "file-close 1 5",
      "dir-open 1 24",
      "write 3 28",
      "alloc 1 12",
      "alloc " + std::to_string(middle) + " 12",
      "alloc " + std::to_string(middle) + " 12 stay",
      "alloc " + std::to_string(middle) + " 12 length",
      "alloc " + std::to_string(middle) + " 12 terminate",
      "alloc " + std::to_string(counts["alloc"]) + " 12",
  };
  std::map<std::string, std::set<std::string>> addresses;  // by the failure's class
  for (const std::string& plan : plans) {
    const ProcessResult result = Run(StdoutTarget::kTerminal, {"TOKENSURVEY_FAULT=" + plan});
    EXPECT_EQ(result.exit_status, 1) << plan;
    const std::size_t start = result.output.rfind("Exception ");
    const std::size_t in = result.output.find(" in module ", start);
    const std::size_t at = result.output.find(" at ", in);
    ASSERT_NE(start, std::string::npos) << plan;
    ASSERT_NE(in, std::string::npos) << plan;
    ASSERT_NE(at, std::string::npos) << plan;
    const std::string class_name = result.output.substr(start + 10, in - start - 10);
    const std::string address = result.output.substr(at + 4, 8);
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos) << plan;
    addresses[class_name].insert(address);
  }
  ASSERT_EQ(addresses.size(), 2U);
  const std::set<std::string>& io = addresses["EInOutError"];
  const std::set<std::string>& memory = addresses["EOutOfMemory"];
  EXPECT_EQ(io.size(), 1U);
  EXPECT_EQ(memory.size(), 1U);
  EXPECT_NE(*io.begin(), *memory.begin());
}

// Why the host cannot say that a file's data is in memory without reading
// it from disk (a read that must not wait); empty when it can. Where it
// cannot (an older kernel, or an emulator that does not pass the flag on),
// the tool announces every file it opens ahead.
std::string WhyHostCannotTellWhatIsInMemory(const TempTree& tree) {
  const int fd = open((tree.source() + "/a.h").c_str(), O_RDONLY | O_CLOEXEC);
  char byte = 0;
  iovec room{&byte, 1};
  const ssize_t n = preadv2(fd, &room, 1, 0, RWF_NOWAIT);
  const int error = errno;
  close(fd);
  if (n < 0 && (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL)) {
    return std::string("a read that must not wait fails with ") + strerrorname_np(error);
  }
  return "";
}

// The files a run announced, in order, each after a space.
std::string Announced(const std::vector<Call>& calls) {
  std::string files;
  for (const Call& call : calls) files += call.service == "advise" ? " " + call.detail : "";
  return files;
}

// A directory is known by its identity as soon as it is opened: one that
// links lead to again is closed before any of it is read, so that a
// thousand links to a large directory do not list it a thousand times.
TEST(WalkTraceTest, ADirectoryReachedAgainThroughALinkIsNotRead) {
  TempTree tree;
  tree.WriteFile("real/x.h", "");
  for (int i = 0; i < 5; ++i) tree.MakeLink("link" + std::to_string(i), "real");
  const std::vector<Call> calls = TraceRun(tree, StdoutTarget::kPipe).second;
  std::set<std::string> listed;
  std::size_t opened_links = 0;
  for (const Call& call : calls) {
    if (call.service == "dir-list") listed.insert(call.detail);
    if (call.service == "dir-open" && call.detail.find("/link") != std::string::npos)
      ++opened_links;
  }
  EXPECT_EQ(opened_links, 5U);  // each link is opened, to learn where it leads
  // The root and the directory the walk reaches first, through link0.
  EXPECT_EQ(listed, (std::set<std::string>{"../Source", "../Source/link0"}));
}

// The pass holds the directory it opens files from once the limit leaves a
// descriptor for the file besides it, and not before: at the lowest limit
// the run completes with, each file's directory is opened and let go again;
// one above, each directory is opened once per pass.
TEST(WalkTraceTest, ThePassHoldsItsDirectoryFromOneDescriptorAboveTheLeast) {
  TempTree tree;
  WriteTree(tree);
  const auto holds_at = [&tree](std::size_t limit, int* exit_status) {
    const std::string trace = tree.top() + "/trace.txt";
    ProcessOptions options;
    options.environment = {"TOKENSURVEY_FAULT_TRACE=" + trace};
    options.open_file_limit = limit;
    const ProcessResult result = RunInTree(TOKENSURVEY_FAULTY_EXE, tree, options);
    *exit_status = result.exit_status;
    std::size_t holds = 0;
    for (const Call& call : ParseTrace(ReadWholeFile(trace))) holds += call.service == "dir-hold";
    return holds;
  };
  std::size_t least = 3;
  int status = 1;
  std::size_t holds_at_least = 0;
  while (status != 0 && least < 16) holds_at_least = holds_at(++least, &status);
  ASSERT_EQ(status, 0) << "no limit up to 16 is enough";
  const std::size_t holds_above = holds_at(least + 1, &status);
  EXPECT_EQ(status, 0);
  EXPECT_GE(holds_at_least, kHeaderPass.size() + kCPass.size()) << "at " << least;
  EXPECT_LT(holds_above, holds_at_least) << "at " << least + 1;
}

// The files a traced run announced, the fault layer answering every sample
// read as the page cache would with the whole tree in memory or on disk.
std::string AnnouncedWithTheTree(const TempTree& tree, const std::string& residence) {
  const std::string trace = tree.top() + "/trace.txt";
  const ProcessResult result =
      RunFaulty(tree, StdoutTarget::kPipe,
                {"TOKENSURVEY_FAULT_TRACE=" + trace, "TOKENSURVEY_FAULT_RESIDENCE=" + residence});
  EXPECT_EQ(result.exit_status, 0) << residence << ": " << result.errors;
  return Announced(ParseTrace(ReadWholeFile(trace)));
}

// The sample read's answer comes from the fault layer: what the page cache
// holds of a tree is up to the rest of the machine (memory pressure, another
// process dropping caches), and even a tree seen to be out of memory can be
// found in it, since the read that must not wait starts reading the page in
// itself and a fast disk may finish before the read looks again.
TEST_F(FaultInjectionTest, FilesAreAnnouncedOnlyWhenTheTreeIsNotInMemory) {
  // Announcing a file that is in memory already costs time for nothing; a
  // tree that has to come from disk is announced as it is opened ahead.
  if (const std::string cannot_tell = WhyHostCannotTellWhatIsInMemory(tree_);
      !cannot_tell.empty()) {
    EXPECT_NE(Announced(TraceRun(tree_, StdoutTarget::kPipe).second), "");
    GTEST_SKIP() << "this host cannot tell what is in memory (" << cannot_tell
                 << "): every file opened ahead is announced";
  }
  EXPECT_EQ(AnnouncedWithTheTree(tree_, "memory"), "") << "in memory";
  EXPECT_NE(AnnouncedWithTheTree(tree_, "disk"), "") << "on disk";
}

}  // namespace
}  // namespace tokensurvey::testing
