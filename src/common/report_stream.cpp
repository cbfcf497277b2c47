#include "common/report_stream.h"

#include "common/io_failure.h"

namespace tokensurvey {

ReportStream::ReportStream(OutputChannel& out) : out_(out), write_through_(out.IsConsole()) {
  if (!write_through_) pending_.reserve(kBlockSize + 4096);
}

void ReportStream::Write(std::string_view piece) {
  if (failed_) return;
  if (write_through_) {
    Send(piece);
    return;
  }
  pending_.append(piece);
  if (pending_.size() >= kBlockSize) Flush();
}

void ReportStream::Flush() {
  if (failed_ || pending_.empty()) return;
  Send(pending_);
  pending_.clear();
}

void ReportStream::Send(std::string_view bytes) {
  const Status status = out_.Write(bytes);
  if (status.ok()) return;
  failed_ = true;
  pending_.clear();
  RaiseIoFailure(status);
}

}  // namespace tokensurvey
