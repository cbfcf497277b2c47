// The pass both scans share: open each listed file in turn, hand every line
// to the phase's handler, close off the file's block in the report.
#pragma once

#include <functional>
#include <string_view>

#include "common/report_stream.h"
#include "input/file_list.h"
#include "platform/host_files.h"

namespace tokensurvey {

// The scratch state a handler works in while one file is being scanned.
struct ScanState {
  ReportStream& report;
  // Cleared as each file is opened; set by the handler once it has written
  // the file's heading, so the pass knows the block needs its closing line.
  bool FileHeaderWritten = false;
};

// Called with the file's report path and one line, without its line end.
using LineHandler =
    std::function<void(ScanState& state, std::string_view path, std::string_view line)>;

// Reads the files of list in order, opened through host, and hands handler
// every line that holds required_text; the handler must ignore every other
// line, so those are passed over unseen. Empty required_text hands over
// every line. Throws IoFailure when a file cannot be opened, read or closed;
// the report keeps what was written up to then.
void ScanFileList(HostFiles& host, const FileList& list, ScanState& state,
                  std::string_view required_text, const LineHandler& handler);

}  // namespace tokensurvey
