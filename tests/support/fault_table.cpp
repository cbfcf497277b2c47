#include "support/fault_table.h"

#include <array>

#include "driver/failure_report.h"
#include "driver/run_survey.h"
#include "platform/failure_info.h"
#include "support/report_check.h"
#include "support/string_channel.h"

namespace tokensurvey::testing {
namespace {

// Longer than the read block, so that the reader reads its row again.
const std::string& LongTail() {
  static const std::string tail(300 * 1024, 'x');
  return tail;
}

const std::string& SubPath() {
  static const std::string path = MemoryTree().HostPathOf("sub");
  return path;
}

// The failure report of the running program, its address masked.
std::string FailureOf(std::string_view class_name, std::string_view text) {
  std::array<char, 256> name;
  return "Exception " + std::string(class_name) + " in module " + std::string(ProgramName(name)) +
         " at XXXXXXXX.\n" + std::string(text) + ".\r\n";
}

std::string IoFailureOf(int error) {
  FailureTextBuffer buffer;
  return FailureOf("EInOutError", IoFailureText(error, buffer));
}

// The clean run's calls, traced once to a console, where every byte is out
// as soon as it is made.
const std::vector<TreeCall>& CleanCalls() {
  static const std::vector<TreeCall> calls = [] {
    std::vector<TreeCall> trace;
    RunFaultTree({}, /*console=*/true, &trace);
    return trace;
  }();
  return calls;
}

bool IsWalk(TreeMethod method) {
  return method == TreeMethod::kOpenDirectory || method == TreeMethod::kOpenSubdirectory ||
         method == TreeMethod::kListDirectory;
}

}  // namespace

void WriteFaultTree(MemoryTree& tree) {
  tree.WriteFile("a.h", "{ \"ABS\", T_FUN }\n{ \"SGN, T_CMD }\n");
  tree.WriteFile("z.h", "#define NOTHING 1\n");
  tree.WriteFile("a.c", "if (checkstring(p, \"ELSE\")) return;\n");
  tree.WriteFile("sub/b.h", "{ \"PRINT\", T_CMD }\n{ \"LONG, T_CMD }" + LongTail() + "\n");
  tree.WriteFile("sub/b.c", "checkstring(p, \"THEN\");\n");
}

std::string FaultTreeReport(Dropped dropped) {
  std::string header_rows;
  std::string sorted_rows;
  std::string c_rows;
  if (dropped != Dropped::kRoot) {
    header_rows +=
        "..\\Source\\a.h,ABS            , ,fP,  , ,  , , \r\n"
        "FORMAT ERROR: { \"SGN, T_CMD }\r\n"
        "\r\n";
    sorted_rows += ",ABS, ,fP,  , ,  , , \r\n";
    c_rows += "extracted from ..\\Source\\a.c\r\n ,ELSE\r\n\r\n";
  }
  if (dropped == Dropped::kNothing) {
    header_rows += "..\\Source\\sub\\b.h,PRINT          ,C,  ,  , ,  , , \r\n";
    header_rows += "FORMAT ERROR: { \"LONG, T_CMD }" + LongTail() + "\r\n\r\n";
    sorted_rows += ",PRINT,C,  ,  , ,  , , \r\n";
    c_rows += "extracted from ..\\Source\\sub\\b.c\r\n ,THEN\r\n\r\n";
  }
  return Report(header_rows, sorted_rows, c_rows);
}

Outcome RunFaultTree(const TreeFault& fault, bool console, std::vector<TreeCall>* trace,
                     const WriteFault& write) {
  MemoryTree tree;
  WriteFaultTree(tree);
  StringChannel out(console);
  if (write.index > 0) out.FailFrom(write.index - 1, write.error, write.stays);
  StringChannel errors;
  FaultyTree faulty(tree, fault, [&out] { return out.bytes().size(); });
  const int status = RunSurvey({"..\\Source", tree.source()}, faulty, out, errors);
  if (trace != nullptr) *trace = faulty.trace();
  return {MaskAddress(out.bytes()), MaskAddress(errors.bytes()), status};
}

std::vector<FaultCase> FaultCases() {
  const int errors[] = {AccessDeniedError(), TooManyOpenFilesError(), NoMemoryError(),
                        FileChangedError()};
  std::vector<FaultCase> cases;
  for (const TreeCall& call : CleanCalls()) {
    for (const int error : errors) {
      for (const bool stays : {false, true}) {
        for (const bool console : {true, false}) {
          cases.push_back({call, {call.method, call.index, error, stays}, console});
        }
      }
    }
  }
  return cases;
}

std::vector<WriteFaultCase> WriteFaultCases() {
  const int errors[] = {DiskFullError(), BrokenPipeError(), AccessDeniedError()};
  std::vector<WriteFaultCase> cases;
  for (const bool console : {true, false}) {
    MemoryTree tree;
    WriteFaultTree(tree);
    StringChannel out(console);
    StringChannel unused;
    (void)RunSurvey({"..\\Source", tree.source()}, tree, out, unused);
    std::size_t written = 0;
    for (std::size_t index = 1; index <= out.writes().size(); ++index) {
      for (const int error : errors) {
        for (const bool stays : {false, true}) {
          cases.push_back({{index, error, stays}, written, console});
        }
      }
      written += out.writes()[index - 1].size();
    }
  }
  return cases;
}

Outcome ExpectedOutcome(const WriteFaultCase& c) {
  // Nothing more of the report goes out; the failure report is tried on
  // the same output, and gets there when only the one write failed. Its copy
  // on standard error tells a failed output, unless its reader has gone.
  const std::string before = FaultTreeReport().substr(0, c.written);
  const std::string report = IoFailureOf(c.fault.error);
  return {before + (c.fault.stays ? "" : report), IsBrokenPipe(c.fault.error) ? "" : report, 1};
}

Outcome ExpectedOutcome(const FaultCase& c) {
  std::string before = FaultTreeReport().substr(0, c.call.written);
  // The failure report starts a line of its own: a row cut short by the
  // failure (a long line read again) is ended first.
  if (!before.empty() && before.back() != '\n') before += "\r\n";
  if (!IsWalk(c.call.method)) return {before + IoFailureOf(c.fault.error), "", 1};
  // The walk passes over a directory it cannot open or list, unless the
  // process itself ran short. One walk lists each directory for both scans;
  // a directory passed over from its call on leaves the same tree, for sub
  // is opened and listed after the root.
  switch (ShortageOf(c.fault.error)) {
    case Shortage::kDescriptors:
      return {before + IoFailureOf(c.fault.error), "", 1};
    case Shortage::kMemory:
      return {before + FailureOf("EOutOfMemory", "Out of memory"), "", 1};
    case Shortage::kNone:
      break;
  }
  return {FaultTreeReport(c.call.path == SubPath() ? Dropped::kSub : Dropped::kRoot), "", 0};
}

std::string Describe(const FaultCase& c) {
  return std::string(NameOf(c.call.method)) + " " + std::to_string(c.call.index) + " of " +
         c.call.path + ", error " + std::to_string(c.fault.error) +
         (c.fault.stays ? ", from there on" : ", once") +
         (c.console ? ", to a console" : ", redirected");
}

std::string Describe(const WriteFaultCase& c) {
  return "write " + std::to_string(c.fault.index) + ", error " + std::to_string(c.fault.error) +
         (c.fault.stays ? ", from there on" : ", once") +
         (c.console ? ", to a console" : ", redirected");
}

}  // namespace tokensurvey::testing
