// Every Win32 call of the Windows host layer failed in turn, one run per
// call, on a small tree, under Wine as on Windows: each CreateFile, ReadFile
// and CloseHandle of a source file or directory, each FindFirstFile,
// FindNextFile and FindClose, each GetFileInformationByHandle and
// GetFileType, each WriteFile to standard output and each allocation, with
// the Windows errors that matter for it. The runs use tokensurvey_faulty.exe,
// the tool built with a layer that fails the call the test names
// (support/windows_fault_injection.cpp). Every run's whole outcome is
// checked: standard output byte for byte, standard error, the exit status
// (which also tells a crash), that it ended within its time, and that no
// handle or search is left open (the layer fails the run otherwise).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/failure_report.h"
#include "platform/failure_info.h"
#include "support/report_check.h"
#include "support/temp_tree.h"

namespace tokensurvey::testing {
namespace {

// The subdirectory's name is long enough that every path below it is too
// long for the A functions: the host lists and opens it with the W
// functions, and the root with the A functions.
const std::string kSub = "sub-" + std::string(196, 'x');

// The tree: two directories, each with a header and a C file, and a header
// that holds no token line. Walk order: a.h, z.h, sub\b.h; a.c, sub\b.c.
void WriteTree(const TempTree& tree) {
  tree.WriteFile("a.h", "{ \"ABS\", T_FUN }\n{ \"SGN, T_CMD }\n");
  tree.WriteFile("z.h", "#define NOTHING 1\n");
  tree.WriteFile("a.c", "if (checkstring(p, \"ELSE\")) return;\n");
  tree.WriteFile(kSub + "/b.h", "{ \"PRINT\", T_CMD }\n");
  tree.WriteFile(kSub + "/b.c", "checkstring(p, \"THEN\");\n");
}

// Which directories the walk passed over: none, the subdirectory, or the
// root (and so everything).
enum class Dropped { kNothing, kSub, kRoot };

// The report when the one walk passes over what is named, for both scans.
std::string ExpectedReport(Dropped dropped = Dropped::kNothing) {
  const auto kept = [dropped](Dropped directory) {
    return dropped != Dropped::kRoot && dropped != directory;
  };
  std::string header_rows;
  std::string sorted_rows;
  if (kept(Dropped::kRoot)) {
    header_rows +=
        "..\\Source\\a.h,ABS            , ,fP,  , ,  , , \r\n"
        "FORMAT ERROR: { \"SGN, T_CMD }\r\n"
        "\r\n";
    sorted_rows += ",ABS, ,fP,  , ,  , , \r\n";
  }
  if (kept(Dropped::kSub)) {
    header_rows += "..\\Source\\" + kSub + "\\b.h,PRINT          ,C,  ,  , ,  , , \r\n\r\n";
    sorted_rows += ",PRINT,C,  ,  , ,  , , \r\n";
  }
  std::string c_rows;
  if (kept(Dropped::kRoot)) c_rows += "extracted from ..\\Source\\a.c\r\n ,ELSE\r\n\r\n";
  if (kept(Dropped::kSub)) {
    c_rows += "extracted from ..\\Source\\" + kSub + "\\b.c\r\n ,THEN\r\n\r\n";
  }
  return Report(header_rows, sorted_rows, c_rows);
}

std::string FaultyFailure(std::string_view class_name, std::string_view text) {
  return "Exception " + std::string(class_name) +
         " in module tokensurvey_faulty.exe at XXXXXXXX.\n" + std::string(text) + ".\r\n";
}

std::string IoFailureReport(std::string_view text) { return FaultyFailure("EInOutError", text); }
const std::string kOutOfMemoryReport = FaultyFailure("EOutOfMemory", "Out of memory");

// The tool's own text for a Windows error number, whose table its unit test
// checks.
std::string TextOf(DWORD error) {
  FailureTextBuffer buffer;
  return std::string(IoFailureText(static_cast<int>(error), buffer));
}

struct Outcome {
  std::string output;
  std::string errors;
  DWORD exit_status = 0;
};

struct RunResult {
  Outcome outcome;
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
// (an empty one is left out), standard output and error going to files.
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
  GetExitCodeProcess(process.hProcess, &result.outcome.exit_status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.outcome.output = ReadWholeFile(out_path);
  result.outcome.errors = ReadWholeFile(err_path);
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
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Call call;
    fields >> call.function >> call.index;
    fields.ignore(1);
    std::getline(fields, call.detail);
    call.written = written;
    call.target = TargetOf(call);
    if (call.function == "WriteFile") written += std::stoul(call.detail);
    calls.push_back(call);
  }
  return calls;
}

// To a file the report goes out in one write at the end, so the report
// before a call of a file run is what the console run, which writes every
// piece at once, had written by the same call. A call the console run does
// not make (the file run also asks which file standard output is, and each
// file it opens) comes after what the console run made before it.
std::vector<Call> WithConsoleWritten(std::vector<Call> calls, const std::vector<Call>& console) {
  std::size_t next = 0;
  std::size_t written = 0;
  for (Call& call : calls) {
    if (call.function == "WriteFile") continue;
    for (std::size_t i = next; i < console.size(); ++i) {
      if (console[i].function == call.function && console[i].detail == call.detail) {
        written = console[i].written;
        next = i + 1;
        break;
      }
    }
    call.written = written;
  }
  return calls;
}

struct Fault {
  std::string function;
  DWORD error;
  bool stay = false;
};

// What a run must give when call fails as fault says; clean is the whole
// report.
Outcome Expect(const Call& call, const Fault& fault, const std::string& clean) {
  const std::string before = clean.substr(0, call.written);
  const Outcome whole{clean, "", 0};
  const Outcome io_failure{before + IoFailureReport(TextOf(fault.error)), "", 1};
  const Outcome out_of_memory{before + kOutOfMemoryReport, "", 1};
  const std::string& f = call.function;
  if (f == "new") return out_of_memory;
  if (f == "WriteFile") {
    const std::string report = IoFailureReport(TextOf(fault.error));
    // The failure report is tried on standard output too, and gets there
    // when only the one write failed.
    return {before + (fault.stay ? "" : report),
            IsBrokenPipe(static_cast<int>(fault.error)) ? "" : report, 1};
  }
  // GetFileType, GetFileInformationByHandle: neither a console nor the
  // report's own file, so nothing is passed over.
  if (call.target == Target::kStandardStream) return whole;
  // CreateFile, GetFileType, GetFileInformationByHandle (asked only when
  // standard output is a file), ReadFile, CloseHandle.
  if (call.target == Target::kSourceFile) return io_failure;
  // A directory: closing it does not matter, anything else that fails
  // passes it over, unless the process ran out of handles or memory. The
  // one walk lists it for both scans, before anything is written.
  if (f == "CloseHandle" || f == "FindClose") return whole;
  if (fault.error == ERROR_TOO_MANY_OPEN_FILES) return io_failure;
  if (fault.error == ERROR_NOT_ENOUGH_MEMORY || fault.error == ERROR_OUTOFMEMORY) {
    return out_of_memory;
  }
  const Dropped dropped = call.target == Target::kSub ? Dropped::kSub : Dropped::kRoot;
  return {ExpectedReport(dropped), "", 0};
}

std::string PlanOf(const Call& call, const Fault& fault) {
  return call.function + " " + std::to_string(call.index) + " " + std::to_string(fault.error) +
         (fault.stay ? " stay" : "");
}

class WindowsFaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteTree(tree_); }

  // A run without a fault, traced: the calls it makes, in order.
  std::vector<Call> TraceCleanRun(Stdout target) {
    const std::string trace = tree_.top() + "\\trace.txt";
    const RunResult result = RunFaulty(tree_, target, "", trace);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.outcome.exit_status, 0U);
    EXPECT_EQ(result.outcome.errors, "");
    EXPECT_TRUE(SameBytes(result.outcome.output, ExpectedReport()));
    return ParseTrace(ReadWholeFile(trace));
  }

  // Fails each call of each fault's function in turn and checks every
  // outcome.
  void FailEveryCall(Stdout target, const std::vector<Call>& calls,
                     const std::vector<Fault>& faults) {
    const std::string clean = ExpectedReport();
    for (const Fault& fault : faults) {
      for (const Call& call : calls) {
        if (call.function != fault.function) continue;
        const std::string plan = PlanOf(call, fault);
        const RunResult result = RunFaulty(tree_, target, plan);
        const Outcome expected = Expect(call, fault, clean);
        const std::string where = plan + " (" + call.detail + ")";
        EXPECT_FALSE(result.timed_out) << where;
        EXPECT_EQ(result.outcome.exit_status, expected.exit_status) << where << "\n"
                                                                    << result.outcome.errors;
        EXPECT_TRUE(SameBytes(MaskAddress(result.outcome.output), expected.output)) << where;
        EXPECT_EQ(MaskAddress(result.outcome.errors), expected.errors) << where;
        ++runs_;
      }
    }
  }

  static int CountCalls(const std::vector<Call>& calls, std::string_view function) {
    int count = 0;
    for (const Call& call : calls) count += call.function == function ? 1 : 0;
    return count;
  }

  TempTree tree_;
  int runs_ = 0;
};

// The calls a walk and a file pass make, with the errors that matter: those
// the host names (not found, invalid filename, too many open files, access
// denied), some it gives a number (a sharing violation, a data error, a
// device error, a network name gone), and running out of memory.
const std::vector<Fault> kFileAndDirectoryFaults = {
    {"CreateFileA", ERROR_FILE_NOT_FOUND},
    {"CreateFileA", ERROR_PATH_NOT_FOUND},
    {"CreateFileA", ERROR_TOO_MANY_OPEN_FILES},
    {"CreateFileA", ERROR_ACCESS_DENIED},
    {"CreateFileA", ERROR_SHARING_VIOLATION},
    {"CreateFileA", ERROR_NOT_ENOUGH_MEMORY},
    {"CreateFileW", ERROR_FILE_NOT_FOUND},
    {"CreateFileW", ERROR_PATH_NOT_FOUND},
    {"CreateFileW", ERROR_TOO_MANY_OPEN_FILES},
    {"CreateFileW", ERROR_ACCESS_DENIED},
    {"CreateFileW", ERROR_SHARING_VIOLATION},
    {"CreateFileW", ERROR_NOT_ENOUGH_MEMORY},
    {"ReadFile", ERROR_ACCESS_DENIED},
    {"ReadFile", ERROR_LOCK_VIOLATION},
    {"ReadFile", ERROR_CRC},
    {"ReadFile", ERROR_NETNAME_DELETED},
    {"CloseHandle", ERROR_INVALID_HANDLE},
    {"CloseHandle", ERROR_IO_DEVICE},
    {"GetFileType", ERROR_INVALID_HANDLE},
    {"GetFileInformationByHandle", ERROR_ACCESS_DENIED},
    {"GetFileInformationByHandle", ERROR_INVALID_FUNCTION},
    {"GetFileInformationByHandle", ERROR_NOT_ENOUGH_MEMORY},
    {"FindFirstFileA", ERROR_FILE_NOT_FOUND},
    {"FindFirstFileA", ERROR_PATH_NOT_FOUND},
    {"FindFirstFileA", ERROR_ACCESS_DENIED},
    {"FindFirstFileA", ERROR_TOO_MANY_OPEN_FILES},
    {"FindFirstFileA", ERROR_NOT_ENOUGH_MEMORY},
    {"FindFirstFileW", ERROR_FILE_NOT_FOUND},
    {"FindFirstFileW", ERROR_ACCESS_DENIED},
    {"FindFirstFileW", ERROR_TOO_MANY_OPEN_FILES},
    {"FindFirstFileW", ERROR_OUTOFMEMORY},
    {"FindNextFileA", ERROR_ACCESS_DENIED},
    {"FindNextFileA", ERROR_IO_DEVICE},
    {"FindNextFileA", ERROR_NOT_ENOUGH_MEMORY},
    {"FindNextFileW", ERROR_IO_DEVICE},
    {"FindNextFileW", ERROR_OUTOFMEMORY},
    {"FindClose", ERROR_INVALID_HANDLE},
};

// A full disk, a device error, and a reader that went in each of the ways
// Windows and Wine tell it; a disk that stays full and a reader that stays
// gone.
const std::vector<Fault> kWriteFaults = {
    {"WriteFile", ERROR_DISK_FULL},          {"WriteFile", ERROR_IO_DEVICE},
    {"WriteFile", ERROR_BROKEN_PIPE},        {"WriteFile", ERROR_NO_DATA},
    {"WriteFile", ERROR_PIPE_NOT_CONNECTED}, {"WriteFile", ERROR_DISK_FULL, true},
    {"WriteFile", ERROR_BROKEN_PIPE, true},
};

// Memory that runs out for one allocation, and memory that stays exhausted.
const std::vector<Fault> kAllocationFaults = {{"new", ERROR_NOT_ENOUGH_MEMORY},
                                              {"new", ERROR_NOT_ENOUGH_MEMORY, true}};

TEST_F(WindowsFaultInjectionTest, TheTreeTakesBothTheAAndTheWFunctions) {
  const std::vector<Call> calls = TraceCleanRun(Stdout::kConsole);
  for (const char* function :
       {"CreateFileA", "CreateFileW", "ReadFile", "CloseHandle", "FindFirstFileA", "FindFirstFileW",
        "FindNextFileA", "FindNextFileW", "FindClose", "GetFileInformationByHandle", "GetFileType",
        "WriteFile", "new"}) {
    EXPECT_GT(CountCalls(calls, function), 0) << function;
  }
}

TEST_F(WindowsFaultInjectionTest, EveryFileAndDirectoryCallFailedInTurn) {
  const std::vector<Call> calls = TraceCleanRun(Stdout::kConsole);
  FailEveryCall(Stdout::kConsole, calls, kFileAndDirectoryFaults);
  // To a file, what is held back when the failure comes goes out first, and
  // the run asks which file standard output is and each file it opens.
  FailEveryCall(Stdout::kFile, WithConsoleWritten(TraceCleanRun(Stdout::kFile), calls),
                kFileAndDirectoryFaults);
  EXPECT_GT(runs_, 200);
}

TEST_F(WindowsFaultInjectionTest, EveryWriteFailedInTurn) {
  // To a console every piece of a row is a write of its own.
  FailEveryCall(Stdout::kConsole, TraceCleanRun(Stdout::kConsole), kWriteFaults);
  // To a file, this small report is one write at the end.
  FailEveryCall(Stdout::kFile, TraceCleanRun(Stdout::kFile), kWriteFaults);
  EXPECT_GT(runs_, 200);
}

TEST_F(WindowsFaultInjectionTest, EveryAllocationFailedInTurn) {
  // To a console nothing is held back, so the trace says exactly how much
  // of the report comes before each allocation.
  FailEveryCall(Stdout::kConsole, TraceCleanRun(Stdout::kConsole), kAllocationFaults);
  EXPECT_GT(runs_, 20);
}

TEST_F(WindowsFaultInjectionTest, ToAFileEveryAllocationFailedInTurnGivesAPrefixAndTheReport) {
  // To a file, the report's block is taken with its first piece, so the
  // allocations are not those of a console run one for one: each outcome
  // must still be the report up to some point and then the failure report.
  const std::vector<Call> calls = TraceCleanRun(Stdout::kFile);
  const std::string clean = ExpectedReport();
  for (const Fault& fault : kAllocationFaults) {
    for (const Call& call : calls) {
      if (call.function != "new") continue;
      const std::string plan = PlanOf(call, fault);
      const RunResult result = RunFaulty(tree_, Stdout::kFile, plan);
      const std::string output = MaskAddress(result.outcome.output);
      EXPECT_FALSE(result.timed_out) << plan;
      EXPECT_EQ(result.outcome.exit_status, 1U) << plan << "\n" << result.outcome.errors;
      EXPECT_EQ(result.outcome.errors, "") << plan;
      ASSERT_GE(output.size(), kOutOfMemoryReport.size()) << plan;
      const std::size_t cut = output.size() - kOutOfMemoryReport.size();
      EXPECT_EQ(output.substr(cut), kOutOfMemoryReport) << plan;
      EXPECT_TRUE(SameBytes(output.substr(0, cut), clean.substr(0, cut))) << plan;
      ++runs_;
    }
  }
  EXPECT_GT(runs_, 20);
}

}  // namespace
}  // namespace tokensurvey::testing
