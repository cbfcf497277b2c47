#include "driver/run_survey.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "checks/c_file_scan.h"
#include "common/io_failure.h"
#include "common/report_stream.h"
#include "driver/failure_report.h"
#include "driver/report_frame.h"
#include "input/file_collection.h"
#include "input/file_list.h"
#include "input/file_pass.h"
#include "platform/failure_info.h"
#include "platform/host_files.h"
#include "tokens/header_scan.h"
#include "tokens/token_listing.h"
#include "tokens/token_sort.h"

namespace tokensurvey {
namespace {

void RunPhases(SurveyRoot root, HostFiles& host, OutputChannel& out, ReportStream& report) {
  FileId report_file;
  if (out.IdentifyFile(&report_file)) host.PassOver(report_file);
  const SourcePath top{std::string(root.report), std::string(root.host)};
  TTokenTable TokenTable;
  ScanState state{report};
  // One walk lists each directory once for both scans; the header list
  // goes once its scan is done.
  FileList headers;
  FileList c_files;
  const FileKind kinds[] = {{"*.h", &headers}, {"*.c", &c_files}};
  CollectFiles(host, top, kinds);
  report.Write(kHeaderSectionTitle);
  const ReadBlock block = MakeReadBlock(kReadBlockSize);
  const PassSettings settings{.block = block.get()};
  ScanFileList(host, headers, state, HeaderLineHandler(TokenTable), settings);
  headers = FileList();
  report.Write(kAfterHeaderSection);
  SortTokens(TokenTable);
  report.Write(kSortedSectionTitle);
  ListSortedTokens(report, TokenTable);
  report.Write(kAfterSortedSection);

  report.Write(kCSectionTitle);
  ScanFileList(host, c_files, state, CLineHandler(), settings);
}

// The failure that ends a run: running out of memory, or an I/O failure
// with the host's error number.
struct Failure {
  bool out_of_memory;
  int code;
};

constexpr Failure kOutOfMemory = {true, 0};

Failure IoFailureOf(int code) { return {false, code}; }

// The report names each kind of failure by its class and by the routine
// that raises it.
std::string_view FormatReportOf(Failure failure, std::string_view program,
                                FailureReportBuffer& buffer) {
  if (failure.out_of_memory) {
    return FormatFailureReport(buffer, "EOutOfMemory", program,
                               CodeOffset(reinterpret_cast<const void*>(&RunSurvey)),
                               "Out of memory");
  }
  FailureTextBuffer text;
  return FormatFailureReport(buffer, "EInOutError", program,
                             CodeOffset(reinterpret_cast<const void*>(&RaiseIoFailure)),
                             IoFailureText(failure.code, text));
}

// Writes the failure report to out, and to errors as well when out failed,
// whatever failed first: no failure goes unreported. A reader of out that
// has gone is the one exception, as command-line tools keep it.
void WriteFailureReport(std::string_view failure_report, bool out_failed, int failure_code,
                        OutputChannel& out, OutputChannel& errors) {
  const Status written = out.Write(failure_report);
  if (!written.ok()) out_failed = true;
  if (out_failed && !IsBrokenPipe(failure_code) && !IsBrokenPipe(written.code())) {
    (void)errors.Write(failure_report);
  }
}

// Everything the report holds back goes out first, then the failure report.
// Should that fail, the failure to write is what the run ends with. A failed
// report still gets the failure report tried on out. The failure report
// starts a line of its own: a row cut short by the failure (a file that
// changed while its long line was written) is ended first. Nothing here
// allocates.
int EndWithFailure(ReportStream& report, OutputChannel& out, OutputChannel& errors,
                   std::string_view program, Failure failure) {
  const Status flushed = report.TryFlush();
  if (!flushed.ok()) failure = IoFailureOf(flushed.code());
  if (!report.failed() && !report.EndsLine()) (void)out.Write(kLineEnd);
  FailureReportBuffer buffer;
  WriteFailureReport(FormatReportOf(failure, program, buffer), report.failed(), failure.code, out,
                     errors);
  return 1;
}

}  // namespace

int RunSurvey(SurveyRoot root, HostFiles& tree, OutputChannel& out, OutputChannel& errors) {
  // Found before the run, so that the failure report needs no memory.
  ProgramNameBuffer name_buffer;
  const std::string_view program = ProgramName(name_buffer);
  ReportStream report(out);
  try {
    RunPhases(root, tree, out, report);
    report.Flush();
    return 0;
  } catch (const IoFailure& failure) {
    return EndWithFailure(report, out, errors, program, IoFailureOf(failure.code()));
  } catch (const std::bad_alloc&) {
    return EndWithFailure(report, out, errors, program, kOutOfMemory);
  } catch (const std::length_error&) {  // a string asked to grow past what it can hold
    return EndWithFailure(report, out, errors, program, kOutOfMemory);
  }
}

void EndOutOfMemoryAtTerminate() noexcept {
  if (std::current_exception() != nullptr) std::abort();
  StandardStream out(StandardStreamKind::kOutput);
  StandardStream errors(StandardStreamKind::kError);
  ProgramNameBuffer name_buffer;
  FailureReportBuffer buffer;
  WriteFailureReport(FormatReportOf(kOutOfMemory, ProgramName(name_buffer), buffer), false, 0, out,
                     errors);
  std::_Exit(1);
}

}  // namespace tokensurvey
