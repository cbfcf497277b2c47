// What only the real Windows tool shows, under Wine as on Windows, with
// tokensurvey_faulty.exe, the tool built with a layer in front of the Win32
// calls of its host layer that fails the call a test names
// (support/windows_fault_injection.cpp): that each real Windows error of
// each Win32 call the host makes ends the run as the host's own error words
// and its status say (a failed close of a directory or a search is nothing,
// a read at an offset past the end is a file that became shorter), that a
// reader gone is told as the host tells it (IsBrokenPipe), that no handle or
// search is left open (the layer fails the run with status 70 otherwise),
// and the real process's own allocations failed in turn. Every call of the
// tree and every write failed in turn, with the whole outcome, is the one
// in-process fault table's (support/fault_table.h), which the Windows unit
// tests run under Wine too.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/failure_report.h"
#include "platform/failure_info.h"
#include "platform/source_file.h"
#include "support/report_check.h"
#include "support/temp_tree.h"

namespace tokensurvey::testing {
namespace {

// The subdirectory's name is long enough that every path below it is too
// long for the A functions: the host lists and opens it with the W
// functions, and the root with the A functions.
const std::string kSub = "sub-" + std::string(196, 'x');

// Longer than the read block, so that the row of the line it ends is read
// again from the file.
const std::string kLongTail(300 * 1024, 'x');

// The tree: two directories, each with a header and a C file, and a header
// that holds no token line. Walk order: a.h, z.h, sub\b.h; a.c, sub\b.c.
void WriteTree(const TempTree& tree) {
  tree.WriteFile("a.h", "{ \"ABS\", T_FUN }\n{ \"SGN, T_CMD }\n");
  tree.WriteFile("z.h", "#define NOTHING 1\n");
  tree.WriteFile("a.c", "if (checkstring(p, \"ELSE\")) return;\n");
  tree.WriteFile(kSub + "/b.h", "{ \"PRINT\", T_CMD }\n{ \"LONG, T_CMD }" + kLongTail + "\n");
  tree.WriteFile(kSub + "/b.c", "checkstring(p, \"THEN\");\n");
}

// The whole report of a clean run.
std::string ExpectedReport() {
  return Report(
      "..\\Source\\a.h,ABS            , ,fP,  , ,  , , \r\n"
      "FORMAT ERROR: { \"SGN, T_CMD }\r\n"
      "\r\n"
      "..\\Source\\" +
          kSub +
          "\\b.h,PRINT          ,C,  ,  , ,  , , \r\n"
          "FORMAT ERROR: { \"LONG, T_CMD }" +
          kLongTail + "\r\n\r\n",
      ",ABS, ,fP,  , ,  , , \r\n,PRINT,C,  ,  , ,  , , \r\n",
      "extracted from ..\\Source\\a.c\r\n ,ELSE\r\n\r\n"
      "extracted from ..\\Source\\" +
          kSub + "\\b.c\r\n ,THEN\r\n\r\n");
}

std::string FaultyFailure(std::string_view class_name, std::string_view text) {
  return "Exception " + std::string(class_name) +
         " in module tokensurvey_faulty.exe at XXXXXXXX.\n" + std::string(text) + ".\r\n";
}

// The failure report for a Windows error number, in the host's own words.
std::string IoFailureReport(int error) {
  FailureTextBuffer buffer;
  return FaultyFailure("EInOutError", IoFailureText(error, buffer));
}

const std::string kOutOfMemoryReport = FaultyFailure("EOutOfMemory", "Out of memory");

// The end of a report, for a message: a whole one is 300 KiB.
std::string Tail(std::string_view output) {
  return std::string(output.substr(output.size() - std::min<std::size_t>(output.size(), 200)));
}

struct RunResult {
  std::string output;
  std::string errors;
  DWORD exit_status = 0;
  bool timed_out = false;
};

// How standard output looks to the tool: a file, written in blocks, or a
// console (a file the layer passes off as one), written piece by piece.
enum class Stdout { kFile, kConsole };

// tokensurvey_faulty.exe is built beside this test.
std::string FaultyExecutable() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string executable(path, length);
  executable.erase(executable.find_last_of("\\/") + 1);
  return executable + "tokensurvey_faulty.exe";
}

HANDLE InheritedFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void SetOrClear(const char* name, const std::string& value) {
  SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

// Wine's CreateProcess fails now and then on a busy machine with
// ERROR_INTERNAL_ERROR: the new process ended inside Wine's own start-up.
// That is before any code of the program, whose static constructors and
// DLL imports already run in a started process, with an exit status to
// show for a failure. A start is tried a few times, a little apart, and
// each failed try is noted on standard error, for the test's log.
constexpr int kStartTries = 5;

// 0 once the process is started, else the last try's error.
DWORD StartProcess(const std::string& executable, std::string command_line, const char* directory,
                   STARTUPINFOA& startup, PROCESS_INFORMATION& process) {
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessA(executable.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       directory, &startup, &process)) {
      return 0;
    }
    const DWORD error = GetLastError();
    std::fprintf(stderr, "CreateProcess of %s failed, try %d of %d: error %lu\n",
                 executable.c_str(), attempt, kStartTries, error);
    if (attempt == kStartTries) return error;
    Sleep(200 * attempt);
  }
}

// Runs the tool in tree's working directory with the layer's variables set
// (an empty one is left out), standard output and error going to files,
// the address of a failure report on either masked.
// A run that has not ended after a minute is stopped: a hang. A run that
// cannot be started has no outcome to check: it ends the test with an
// exception that says so, as the POSIX harness does.
RunResult RunFaulty(const TempTree& tree, Stdout target, const std::string& plan,
                    const std::string& trace = "") {
  SetOrClear("TOKENSURVEY_FAULT", plan);
  SetOrClear("TOKENSURVEY_FAULT_TRACE", trace);
  SetOrClear("TOKENSURVEY_FAULT_CONSOLE", target == Stdout::kConsole ? "1" : "");
  const std::string out_path = tree.top() + "\\stdout.txt";
  const std::string err_path = tree.top() + "\\stderr.txt";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = InheritedFile("NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = InheritedFile(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError = InheritedFile(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  const std::string executable = FaultyExecutable();
  PROCESS_INFORMATION process{};
  const DWORD start_error =
      StartProcess(executable, "\"" + executable + "\"", tree.work().c_str(), startup, process);
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (start_error != 0) {
    throw std::runtime_error("cannot start " + executable + " with TOKENSURVEY_FAULT=\"" + plan +
                             "\": CreateProcess failed " + std::to_string(kStartTries) +
                             " times, the last with error " + std::to_string(start_error));
  }
  RunResult result;
  if (WaitForSingleObject(process.hProcess, 60 * 1000) == WAIT_TIMEOUT) {
    result.timed_out = true;
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  GetExitCodeProcess(process.hProcess, &result.exit_status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.output = MaskAddress(ReadWholeFile(out_path));
  result.errors = MaskAddress(ReadWholeFile(err_path));
  return result;
}

// What a call was made on.
enum class Target { kSourceFile, kRoot, kSub, kStandardStream };

// One call of a Win32 function, as the clean run traced it.
struct Call {
  std::string function;
  long index = 0;
  std::string detail;       // path, pattern or size
  std::size_t written = 0;  // report bytes on standard output before the call
  Target target = Target::kStandardStream;
  bool again = false;  // on a file after its place was first kept for a read again
};

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

Target TargetOf(const Call& call) {
  if (call.function == "WriteFile" || call.function == "new") return Target::kStandardStream;
  if (call.detail == "stdout" || call.detail == "stderr") return Target::kStandardStream;
  if (EndsWith(call.detail, ".h") || EndsWith(call.detail, ".c")) return Target::kSourceFile;
  std::string_view directory = call.detail;
  if (EndsWith(directory, "\\*")) directory.remove_suffix(2);
  return EndsWith(directory, kSub) ? Target::kSub : Target::kRoot;
}

std::vector<Call> ParseTrace(const std::string& trace) {
  std::vector<Call> calls;
  std::istringstream lines(trace);
  std::string line;
  std::size_t written = 0;
  std::set<std::string> kept;  // files whose place was kept for a read again
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Call call;
    fields >> call.function >> call.index;
    fields.ignore(1);
    std::getline(fields, call.detail);
    call.written = written;
    call.target = TargetOf(call);
    call.again = call.target == Target::kSourceFile && kept.contains(call.detail);
    if (call.function == "WriteFile") written += std::stoul(call.detail);
    if (call.function == "SetFilePointerEx") kept.insert(call.detail);
    calls.push_back(call);
  }
  return calls;
}

// How a run with a failed call ends: with the whole report, with the
// failure report for the call's own error, passing over a directory, out of
// memory, or with the failure report for a file that changed under its
// reader (FileChangedError).
enum class Ends { kWhole, kFails, kPassesOver, kOutOfMemory, kFileChanged };

// One row of the table: a Win32 function, what its call is made on, the
// real Windows error it fails with, how the run ends, whether every call
// from the first on fails, and whether the call is one of a file's read
// again (the first of them from the file's place kept on) rather than of
// its plain read.
struct Fault {
  std::string function;
  Target target;
  DWORD error;
  Ends ends;
  bool stay = false;
  bool again = false;
};

// Each Win32 call of the host with the real errors that matter for it:
// those the host names (not found, invalid filename, too many open files,
// access denied), those it gives a number (a sharing or lock violation, a
// device error, a network name gone, a full disk), running out of memory,
// and a reader gone in each of the ways Windows and Wine tell it. A
// directory that cannot be opened, identified or listed is passed over,
// unless the process ran short of handles or memory; its close is nothing.
// A file that fails ends the run at its turn, since Windows opens one at a
// time.
const std::vector<Fault> kRealErrors = {
    {"CreateFileA", Target::kRoot, ERROR_PATH_NOT_FOUND, Ends::kPassesOver},
    {"CreateFileA", Target::kRoot, ERROR_ACCESS_DENIED, Ends::kPassesOver},
    {"CreateFileA", Target::kRoot, ERROR_TOO_MANY_OPEN_FILES, Ends::kFails},
    {"CreateFileA", Target::kRoot, ERROR_NOT_ENOUGH_MEMORY, Ends::kOutOfMemory},
    {"GetFileInformationByHandle", Target::kRoot, ERROR_ACCESS_DENIED, Ends::kPassesOver},
    {"GetFileInformationByHandle", Target::kRoot, ERROR_NOT_ENOUGH_MEMORY, Ends::kOutOfMemory},
    {"CloseHandle", Target::kRoot, ERROR_INVALID_HANDLE, Ends::kWhole},
    {"FindFirstFileA", Target::kRoot, ERROR_ACCESS_DENIED, Ends::kPassesOver},
    {"FindFirstFileA", Target::kRoot, ERROR_TOO_MANY_OPEN_FILES, Ends::kFails},
    {"FindNextFileA", Target::kRoot, ERROR_IO_DEVICE, Ends::kPassesOver},
    {"FindNextFileA", Target::kRoot, ERROR_NOT_ENOUGH_MEMORY, Ends::kOutOfMemory},
    {"FindClose", Target::kRoot, ERROR_INVALID_HANDLE, Ends::kWhole},
    {"CreateFileW", Target::kSub, ERROR_ACCESS_DENIED, Ends::kPassesOver},
    {"CreateFileW", Target::kSub, ERROR_TOO_MANY_OPEN_FILES, Ends::kFails},
    {"FindFirstFileW", Target::kSub, ERROR_ACCESS_DENIED, Ends::kPassesOver},
    {"FindFirstFileW", Target::kSub, ERROR_OUTOFMEMORY, Ends::kOutOfMemory},
    {"FindNextFileW", Target::kSub, ERROR_IO_DEVICE, Ends::kPassesOver},
    {"FindClose", Target::kSub, ERROR_INVALID_HANDLE, Ends::kWhole},
    {"CreateFileA", Target::kSourceFile, ERROR_FILE_NOT_FOUND, Ends::kFails},
    {"CreateFileA", Target::kSourceFile, ERROR_ACCESS_DENIED, Ends::kFails},
    {"CreateFileA", Target::kSourceFile, ERROR_SHARING_VIOLATION, Ends::kFails},
    {"CreateFileA", Target::kSourceFile, ERROR_TOO_MANY_OPEN_FILES, Ends::kFails},
    {"CreateFileW", Target::kSourceFile, ERROR_PATH_NOT_FOUND, Ends::kFails},
    {"GetFileType", Target::kSourceFile, ERROR_INVALID_HANDLE, Ends::kFails},
    {"GetFileSizeEx", Target::kSourceFile, ERROR_INVALID_FUNCTION, Ends::kFails},
    {"ReadFile", Target::kSourceFile, ERROR_LOCK_VIOLATION, Ends::kFails},
    {"ReadFile", Target::kSourceFile, ERROR_NETNAME_DELETED, Ends::kFails},
    {"CloseHandle", Target::kSourceFile, ERROR_IO_DEVICE, Ends::kFails},
    // The read again of a long line's row: the file asked whether it
    // changed, its place kept, and the read at an offset, which past the
    // end fails where a plain read would give nothing.
    {"GetFileInformationByHandle", Target::kSourceFile, ERROR_ACCESS_DENIED, Ends::kFails},
    {"SetFilePointerEx", Target::kSourceFile, ERROR_INVALID_PARAMETER, Ends::kFails},
    {"ReadFile", Target::kSourceFile, ERROR_HANDLE_EOF, Ends::kFileChanged, false, true},
    {"ReadFile", Target::kSourceFile, ERROR_CRC, Ends::kFails, false, true},
    // Neither a console nor a file of the tree: nothing is passed over.
    {"GetFileType", Target::kStandardStream, ERROR_INVALID_HANDLE, Ends::kWhole},
    {"WriteFile", Target::kStandardStream, ERROR_DISK_FULL, Ends::kFails},
    {"WriteFile", Target::kStandardStream, ERROR_IO_DEVICE, Ends::kFails},
    {"WriteFile", Target::kStandardStream, ERROR_BROKEN_PIPE, Ends::kFails},
    {"WriteFile", Target::kStandardStream, ERROR_NO_DATA, Ends::kFails},
    {"WriteFile", Target::kStandardStream, ERROR_PIPE_NOT_CONNECTED, Ends::kFails},
    {"WriteFile", Target::kStandardStream, ERROR_DISK_FULL, Ends::kFails, true},
    {"WriteFile", Target::kStandardStream, ERROR_BROKEN_PIPE, Ends::kFails, true},
};

// One run: the fault, and where standard output goes.
struct FaultCase {
  Fault fault;
  Stdout target;
};

// Each row to a console and redirected.
std::vector<FaultCase> RealErrorCases() {
  std::vector<FaultCase> cases;
  for (const Stdout target : {Stdout::kConsole, Stdout::kFile}) {
    for (const Fault& fault : kRealErrors) cases.push_back({fault, target});
  }
  return cases;
}

// The first call a clean run made that fault is for, or null.
const Call* FirstCallOf(const Fault& fault, const std::vector<Call>& calls) {
  for (const Call& call : calls) {
    if (call.function == fault.function && call.target == fault.target &&
        call.again == fault.again) {
      return &call;
    }
  }
  return nullptr;
}

std::string PlanOf(const Call& call, DWORD error, bool stay) {
  return call.function + " " + std::to_string(call.index) + " " + std::to_string(error) +
         (stay ? " stay" : "");
}

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.fault.function << (c.fault.again ? " of a read again" : "") << ", error "
       << c.fault.error << (c.fault.stay ? " from there on" : "")
       << (c.target == Stdout::kConsole ? ", to a console" : ", redirected");
}

// "ReadFileAgain_SourceFile_38_Console": the function, what it was called
// on, the error, the mode and where standard output goes, so a failing case
// says what it ran.
std::string NameOf(const ::testing::TestParamInfo<FaultCase>& info) {
  const FaultCase& c = info.param;
  constexpr const char* kTargetNames[] = {"SourceFile", "Root", "Sub", "Stdout"};
  return c.fault.function + (c.fault.again ? "Again_" : "_") +
         kTargetNames[static_cast<int>(c.fault.target)] + "_" + std::to_string(c.fault.error) +
         (c.fault.stay ? "_Stay" : "") + (c.target == Stdout::kConsole ? "_Console" : "_File");
}

class WindowsFaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteTree(tree_); }

  // A run without a fault, traced: the calls it makes, in order.
  std::vector<Call> TraceCleanRun(Stdout target) {
    const std::string trace = tree_.top() + "\\trace.txt";
    const RunResult result = RunFaulty(tree_, target, "", trace);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0U);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(SameBytes(result.output, ExpectedReport()));
    return ParseTrace(ReadWholeFile(trace));
  }

  TempTree tree_;
};

TEST_F(WindowsFaultInjectionTest, TheTreeTakesBothTheAAndTheWFunctions) {
  const std::vector<Call> calls = TraceCleanRun(Stdout::kConsole);
  for (const char* function :
       {"CreateFileA", "CreateFileW", "ReadFile", "GetFileSizeEx", "SetFilePointerEx",
        "CloseHandle", "FindFirstFileA", "FindFirstFileW", "FindNextFileA", "FindNextFileW",
        "FindClose", "GetFileInformationByHandle", "GetFileType", "WriteFile", "new"}) {
    int count = 0;
    for (const Call& call : calls) count += call.function == function ? 1 : 0;
    EXPECT_GT(count, 0) << function;
  }
}

// Each case runs alone: the first call its row is for fails with the real
// error, and the run ends with the host's own words for it and its status.
class FailedCallTest : public WindowsFaultInjectionTest,
                       public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FailedCallTest, EndsAsItsErrorSays) {
  const FaultCase& c = GetParam();
  const std::vector<Call> calls = TraceCleanRun(c.target);
  const Call* call = FirstCallOf(c.fault, calls);
  ASSERT_NE(call, nullptr) << "a clean run makes no such call";
  const std::string plan = PlanOf(*call, c.fault.error, c.fault.stay);
  const RunResult result = RunFaulty(tree_, c.target, plan);
  SCOPED_TRACE(plan + " (" + call->detail + ")");
  const std::string failure = IoFailureReport(static_cast<int>(c.fault.error));
  EXPECT_FALSE(result.timed_out);
  switch (c.fault.ends) {
    case Ends::kWhole:
      EXPECT_EQ(result.exit_status, 0U) << result.errors;
      EXPECT_TRUE(SameBytes(result.output, ExpectedReport()));
      EXPECT_EQ(result.errors, "");
      break;
    case Ends::kPassesOver:
      EXPECT_EQ(result.exit_status, 0U) << result.errors;
      EXPECT_NE(result.output, ExpectedReport());
      EXPECT_EQ(result.errors, "");
      break;
    case Ends::kOutOfMemory:
      EXPECT_EQ(result.exit_status, 1U) << result.errors;
      EXPECT_TRUE(result.output.ends_with(kOutOfMemoryReport)) << result.output;
      EXPECT_EQ(result.errors, "");
      break;
    case Ends::kFileChanged:
      EXPECT_EQ(result.exit_status, 1U) << result.errors;
      EXPECT_TRUE(result.output.ends_with(IoFailureReport(FileChangedError())))
          << Tail(result.output);
      EXPECT_EQ(result.errors, "");
      break;
    case Ends::kFails:
      EXPECT_EQ(result.exit_status, 1U) << result.errors;
      if (c.fault.function != "WriteFile") {
        EXPECT_TRUE(result.output.ends_with(failure)) << Tail(result.output);
        EXPECT_EQ(result.errors, "");
        break;
      }
      // A failed write is told on standard error too, unless its reader
      // has gone; the failure report gets to standard output when only the
      // one write failed.
      EXPECT_EQ(result.output.ends_with(failure), !c.fault.stay) << Tail(result.output);
      EXPECT_EQ(result.errors, IsBrokenPipe(static_cast<int>(c.fault.error)) ? "" : failure);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(RealError, FailedCallTest, ::testing::ValuesIn(RealErrorCases()), NameOf);

// Each allocation of the real process failed in turn, once and from there
// on: the report up to some point, at a line's end, then the failure
// report; to a console, where nothing is held back, exactly what was out
// before the allocation. Redirected, the report's block is taken with its
// first piece, so the allocations are not those of a console run one for
// one.
void PrintTo(Stdout target, std::ostream* out) {
  *out << (target == Stdout::kConsole ? "to a console" : "redirected");
}

class AllocationTest : public WindowsFaultInjectionTest,
                       public ::testing::WithParamInterface<Stdout> {};

TEST_P(AllocationTest, EachGivesAPrefixAndTheReport) {
  const Stdout target = GetParam();
  const std::string clean = ExpectedReport();
  int runs = 0;
  for (const Call& call : TraceCleanRun(target)) {
    if (call.function != "new") continue;
    for (const bool stay : {false, true}) {
      const std::string plan = PlanOf(call, ERROR_NOT_ENOUGH_MEMORY, stay);
      const RunResult result = RunFaulty(tree_, target, plan);
      EXPECT_FALSE(result.timed_out) << plan;
      EXPECT_EQ(result.exit_status, 1U) << plan << "\n" << result.errors;
      EXPECT_EQ(result.errors, "") << plan;
      ASSERT_GE(result.output.size(), kOutOfMemoryReport.size()) << plan;
      const std::size_t cut = result.output.size() - kOutOfMemoryReport.size();
      EXPECT_EQ(result.output.substr(cut), kOutOfMemoryReport) << plan;
      EXPECT_TRUE(SameBytes(result.output.substr(0, cut), clean.substr(0, cut))) << plan;
      // Nothing of a row goes out before all it needs is allocated: memory
      // that runs out comes between whole lines.
      EXPECT_TRUE(cut == 0 || result.output.substr(cut - 2, 2) == "\r\n") << plan;
      if (target == Stdout::kConsole) {
        EXPECT_EQ(cut, call.written) << plan;
      }
      ++runs;
    }
  }
  EXPECT_GT(runs, 40);
}

INSTANTIATE_TEST_SUITE_P(Allocation, AllocationTest,
                         ::testing::Values(Stdout::kConsole, Stdout::kFile),
                         [](const ::testing::TestParamInfo<Stdout>& info) {
                           return info.param == Stdout::kConsole ? "Console" : "File";
                         });

}  // namespace
}  // namespace tokensurvey::testing
