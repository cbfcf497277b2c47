#include "common/report_stream.h"

#include "common/io_failure.h"

namespace tokensurvey {

ReportStream::ReportStream(OutputChannel& out) : out_(out), write_through_(out.IsConsole()) {}

void ReportStream::Write(std::string_view piece) {
  if (failed_ || piece.empty()) return;
  Follow(piece);
  if (write_through_) {
    Send(piece);
    return;
  }
  // The block's room is taken with its first piece, not when the stream is
  // made: running out of memory there is a failure the run reports. It is
  // never taken again: a piece that would not fit sends the block first.
  if (pending_.capacity() < kBlockSize) pending_.reserve(kBlockSize + kBlockSlack);
  if (pending_.size() + piece.size() > pending_.capacity()) Flush();
  if (piece.size() > pending_.capacity()) {
    Send(piece);
    return;
  }
  pending_.append(piece);
  if (pending_.size() >= kBlockSize) Flush();
}

// Keeps what EndsLine needs of the bytes so far.
void ReportStream::Follow(std::string_view piece) {
  const char before = piece.size() >= 2 ? piece[piece.size() - 2] : last_byte_;
  last_byte_ = piece.back();
  ends_line_ = before == kLineEnd[0] && last_byte_ == kLineEnd[1];
}

void ReportStream::Flush() { CheckIo(TryFlush()); }

Status ReportStream::TryFlush() {
  if (failed_ || pending_.empty()) return Status::Ok();
  const Status status = TrySend(pending_);
  pending_.clear();
  return status;
}

void ReportStream::Send(std::string_view bytes) { CheckIo(TrySend(bytes)); }

Status ReportStream::TrySend(std::string_view bytes) {
  const Status status = out_.Write(bytes);
  if (!status.ok()) {
    failed_ = true;
    pending_.clear();
  }
  return status;
}

}  // namespace tokensurvey
