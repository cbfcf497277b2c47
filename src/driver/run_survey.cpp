#include "driver/run_survey.h"

#include <new>
#include <stdexcept>

#include "checks/c_file_scan.h"
#include "common/io_failure.h"
#include "common/report_stream.h"
#include "driver/failure_report.h"
#include "driver/report_frame.h"
#include "input/file_collection.h"
#include "input/file_pass.h"
#include "platform/failure_info.h"
#include "tokens/header_scan.h"
#include "tokens/token_listing.h"
#include "tokens/token_sort.h"

namespace tokensurvey {
namespace {

void RunPhases(const SourcePath& root, ReportStream& report) {
  TTokenTable TokenTable;
  ScanState state{report};
  {
    FileList headers;
    CollectFiles(headers, root, "*.h");
    report.Write(kHeaderSectionTitle);
    ScanFileList(headers, state, kTokenLineMark,
                 [&TokenTable](ScanState& scan, std::string_view path, std::string_view line) {
                   HandleHeaderLine(scan, TokenTable, path, line);
                 });
  }
  report.Write(kAfterHeaderSection);
  SortTokens(TokenTable);
  report.Write(kSortedSectionTitle);
  ListSortedTokens(report, TokenTable);
  report.Write(kAfterSortedSection);

  FileList c_files;
  CollectFiles(c_files, root, "*.c");
  report.Write(kCSectionTitle);
  ScanFileList(c_files, state, kCheckstringWord, HandleCLine);
}

// Everything the report holds back goes out first, unless the report itself
// has failed; then the failure report. Its own write can fail too, and then
// nothing more can be said.
int EndWithFailure(ReportStream& report, OutputChannel& out, std::string_view class_name,
                   const void* raised_at, std::string_view text) {
  if (!report.failed()) {
    try {
      report.Flush();
    } catch (const IoFailure&) {
      return 1;
    }
  }
  const std::string failure =
      FormatFailureReport(class_name, ProgramName(), CodeOffset(raised_at), text);
  (void)out.Write(failure);
  return 1;
}

int EndOutOfMemory(ReportStream& report, OutputChannel& out) {
  return EndWithFailure(report, out, "EOutOfMemory", reinterpret_cast<const void*>(&RunSurvey),
                        "Out of memory");
}

}  // namespace

int RunSurvey(const SourcePath& root, OutputChannel& out) {
  ReportStream report(out);
  try {
    RunPhases(root, report);
    report.Flush();
    return 0;
  } catch (const IoFailure& failure) {
    return EndWithFailure(report, out, "EInOutError",
                          reinterpret_cast<const void*>(&RaiseIoFailure),
                          ErrorText(failure.code()));
  } catch (const std::bad_alloc&) {
    return EndOutOfMemory(report, out);
  } catch (const std::length_error&) {  // a string asked to grow past what it can hold
    return EndOutOfMemory(report, out);
  }
}

}  // namespace tokensurvey
