// What only the real tool on the real C library shows, with
// tokensurvey_faulty, the tool built with a layer that fails the call a test
// names (support/fault_injection.cpp): that each real errno of each host
// call ends the run as the host's own error words and its status say (a
// retry absorbs EINTR, a link loop is opened again a name at a time, a
// failed close of a directory is nothing), that no descriptor is left open
// (the layer fails the run otherwise; the asan build adds the leak check
// for memory), and the real process's own allocations failed in turn. Every
// call of the tree and every write failed in turn, with the whole outcome,
// is the one in-process fault table's (support/fault_table.h).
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
#include "platform/failure_info.h"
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

// The whole report of a clean run.
std::string ExpectedReport() {
  return Report(
      "..\\Source\\a.h,ABS            , ,fP,  , ,  , , \r\n"
      "FORMAT ERROR: { \"SGN, T_CMD }\r\n"
      "\r\n"
      "..\\Source\\sub\\b.h,PRINT          ,C,  ,  , ,  , , \r\n\r\n",
      ",ABS, ,fP,  , ,  , , \r\n,PRINT,C,  ,  , ,  , , \r\n",
      "extracted from ..\\Source\\a.c\r\n ,ELSE\r\n\r\n"
      "extracted from ..\\Source\\sub\\b.c\r\n ,THEN\r\n\r\n");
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

// How a run with a failed call ends: with the whole report, with the failure
// report for the call's own error, passing over the directory, or out of
// memory.
enum class Ends { kWhole, kFails, kPassesOver, kOutOfMemory };

// One row of a table: a service, the real errno its call fails with, how
// the run ends, how the call fails, and whether the call is a file opened
// ahead of its turn (or its directory) rather than at it.
struct Fault {
  std::string service;
  int error;
  Ends ends;
  Mode mode = Mode::kOnce;
  bool early = false;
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

// A case for each call of each fault's service in a clean run to target, or
// with first only for the first (at its turn, or ahead of it).
std::vector<FaultCase> CasesOf(const std::vector<Fault>& faults, StdoutTarget target, bool first) {
  std::vector<FaultCase> cases;
  for (const Fault& fault : faults) {
    for (const Call& call : CleanCalls(target)) {
      if (call.service != fault.service || (first && call.early != fault.early)) continue;
      cases.push_back({fault, call, target});
      if (first) break;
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

// Each host call with the real errors that matter for it: each the host can
// give, those a retry must absorb (EINTR, EAGAIN), and running out of
// descriptors or memory. A file or a directory held for the pass that fails
// ends the run; a directory that cannot be opened or listed is passed over;
// a file or its directory opened ahead of its turn is opened again at it.
const std::vector<Fault> kRealErrors = {
    {"file-open", ENOENT, Ends::kFails},
    {"file-open", EACCES, Ends::kFails},
    {"file-open", ELOOP, Ends::kFails},
    {"file-open", EMFILE, Ends::kFails},
    {"file-open", ENFILE, Ends::kFails},
    {"file-open", EIO, Ends::kFails},
    {"file-open", EACCES, Ends::kWhole, Mode::kOnce, /*early=*/true},
    {"file-read", EIO, Ends::kFails},
    {"file-read", EINTR, Ends::kWhole},
    {"file-read", EISDIR, Ends::kFails},
    {"file-close", EIO, Ends::kFails},
    {"file-close", EINTR, Ends::kWhole},
    {"dir-open", ENOENT, Ends::kPassesOver},
    {"dir-open", ENOTDIR, Ends::kPassesOver},
    {"dir-open", EACCES, Ends::kPassesOver},
    {"dir-open", EPERM, Ends::kPassesOver},
    {"dir-open", EIO, Ends::kPassesOver},
    // A whole path through more links than one call follows is opened again
    // a name at a time.
    {"dir-open", ELOOP, Ends::kWhole},
    {"dir-open", ELOOP, Ends::kPassesOver, Mode::kStay},
    {"dir-open", EMFILE, Ends::kFails},
    {"dir-open", ENFILE, Ends::kFails},
    {"dir-open", ENOMEM, Ends::kOutOfMemory},
    {"dir-list", EIO, Ends::kPassesOver},
    {"dir-list", ENOMEM, Ends::kOutOfMemory},
    {"dir-close", EIO, Ends::kWhole},
    {"dir-hold", ENOENT, Ends::kFails},
    {"dir-hold", EACCES, Ends::kFails},
    {"dir-hold", EMFILE, Ends::kFails},
    {"dir-hold", EACCES, Ends::kWhole, Mode::kOnce, /*early=*/true},
    {"write", ENOSPC, Ends::kFails},
    {"write", EIO, Ends::kFails},
    {"write", EPIPE, Ends::kFails},
    {"write", EFBIG, Ends::kFails},
    {"write", EINTR, Ends::kWhole},
    {"write", EAGAIN, Ends::kWhole},
    {"write", ENOSPC, Ends::kFails, Mode::kStay},
    {"write", EPIPE, Ends::kFails, Mode::kStay},
};

// Memory that runs out for one allocation, memory that stays exhausted, a
// string that cannot grow, and a runtime that cannot even raise bad_alloc.
const std::vector<Fault> kAllocationFaults = {
    {"alloc", ENOMEM, Ends::kOutOfMemory},
    {"alloc", ENOMEM, Ends::kOutOfMemory, Mode::kStay},
    {"alloc", ENOMEM, Ends::kOutOfMemory, Mode::kLengthError},
    {"alloc", ENOMEM, Ends::kOutOfMemory, Mode::kTerminate},
};

const std::vector<Fault> kRedirectedAllocationFaults = {
    {"alloc", ENOMEM, Ends::kOutOfMemory}, {"alloc", ENOMEM, Ends::kOutOfMemory, Mode::kStay}};

// Each row on a terminal and redirected.
std::vector<FaultCase> RealErrorCases() {
  std::vector<FaultCase> cases = CasesOf(kRealErrors, StdoutTarget::kTerminal, /*first=*/true);
  for (FaultCase& c : CasesOf(kRealErrors, StdoutTarget::kPipe, /*first=*/true)) {
    cases.push_back(std::move(c));
  }
  return cases;
}

// On a terminal nothing is held back, so the trace says exactly how much of
// the report comes before each allocation; redirected, the report's block
// is taken with its first piece, so the allocations are not those of a
// terminal run one for one.
std::vector<FaultCase> AllocationCases() {
  std::vector<FaultCase> cases =
      CasesOf(kAllocationFaults, StdoutTarget::kTerminal, /*first=*/false);
  for (FaultCase& c : CasesOf(kRedirectedAllocationFaults, StdoutTarget::kPipe, /*first=*/false)) {
    cases.push_back(std::move(c));
  }
  return cases;
}

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteTree(tree_); }

  ProcessResult Run(StdoutTarget target, const std::vector<std::string>& environment) {
    return RunFaulty(tree_, target, environment);
  }

  TempTree tree_;
};

// Each case runs alone: the one call fails with its real errno, and the run
// ends with the host's own words for it and its status.
class FailedCallTest : public FaultInjectionTest,
                       public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FailedCallTest, EndsAsItsErrorSays) {
  const FaultCase& c = GetParam();
  const ProcessResult result = Run(c.target, {"TOKENSURVEY_FAULT=" + PlanOf(c)});
  const std::string output = MaskAddress(result.output);
  const std::string errors = MaskAddress(result.errors);
  const std::string failure = IoFailureReport(TextOf(c.fault.error));
  EXPECT_EQ(result.signal, 0);
  switch (c.fault.ends) {
    case Ends::kWhole:
      EXPECT_EQ(result.exit_status, 0) << result.errors;
      EXPECT_TRUE(SameBytes(output, ExpectedReport()));
      EXPECT_EQ(errors, "");
      break;
    case Ends::kPassesOver:
      EXPECT_EQ(result.exit_status, 0) << result.errors;
      EXPECT_NE(output, ExpectedReport());
      EXPECT_EQ(errors, "");
      break;
    case Ends::kOutOfMemory:
      EXPECT_EQ(result.exit_status, 1) << result.errors;
      EXPECT_TRUE(output.ends_with(kOutOfMemoryReport)) << output;
      EXPECT_EQ(errors, "");
      break;
    case Ends::kFails:
      EXPECT_EQ(result.exit_status, 1) << result.errors;
      if (c.call.service != "write") {
        EXPECT_TRUE(output.ends_with(failure)) << output;
        EXPECT_EQ(errors, "");
        break;
      }
      // A failed write is told on standard error too, unless its reader
      // has gone; the failure report gets to standard output when only the
      // one write failed.
      EXPECT_EQ(output.ends_with(failure), c.fault.mode == Mode::kOnce) << output;
      EXPECT_EQ(errors, IsBrokenPipe(c.fault.error) ? "" : failure);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(RealError, FailedCallTest, ::testing::ValuesIn(RealErrorCases()), NameOf);

// Each allocation of the real process failed in turn: the report up to some
// point, at a line's end, then the failure report; to a terminal, exactly
// what was out before the allocation.
class AllocationTest : public FaultInjectionTest,
                       public ::testing::WithParamInterface<FaultCase> {};

TEST_P(AllocationTest, GivesAPrefixAndTheReport) {
  const FaultCase& c = GetParam();
  const ProcessResult result = Run(c.target, {"TOKENSURVEY_FAULT=" + PlanOf(c)});
  const std::string output = MaskAddress(result.output);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.errors, "");
  ASSERT_GE(output.size(), kOutOfMemoryReport.size());
  const std::size_t cut = output.size() - kOutOfMemoryReport.size();
  EXPECT_EQ(output.substr(cut), kOutOfMemoryReport);
  EXPECT_TRUE(SameBytes(output.substr(0, cut), ExpectedReport().substr(0, cut)));
  // Nothing of a row goes out before all it needs is allocated: memory
  // that runs out comes between whole lines.
  EXPECT_TRUE(cut == 0 || output.substr(cut - 2, 2) == "\r\n");
  if (c.target == StdoutTarget::kTerminal) {
    EXPECT_EQ(cut, c.call.written);
  }
}

INSTANTIATE_TEST_SUITE_P(Allocation, AllocationTest, ::testing::ValuesIn(AllocationCases()),
                         NameOf);

TEST(FaultTablesTest, CleanRunsGiveTheWholeReport) {
  for (const StdoutTarget target : {StdoutTarget::kTerminal, StdoutTarget::kPipe}) {
    const ProcessResult result = TraceCleanRun(target).first;
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(SameBytes(result.output, ExpectedReport()));
  }
}

// Every row meets its call on both ways out, and every allocation is failed.
TEST(FaultTablesTest, EveryTableReachesTheCallsOfACleanRun) {
  EXPECT_EQ(RealErrorCases().size(), 2 * kRealErrors.size());
  EXPECT_GT(AllocationCases().size(), 60U);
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
