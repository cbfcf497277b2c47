#include "common/report_stream.h"

#include "common/io_failure.h"

namespace tokensurvey {

ReportStream::ReportStream(OutputChannel& out) : out_(out), write_through_(out.IsConsole()) {}

// Everything Write's copy does not cover: the stream failed or writing
// through, an empty piece, the first piece, and a piece that fills the block.
void ReportStream::WriteRest(std::string_view piece) {
  room_ = 0;  // stays so if a send below fails
  if (failed_ || piece.empty()) return;
  if (write_through_) {
    Send(piece);
    return;
  }
  // The block's room is taken with its first piece, not when the stream is
  // made: running out of memory there is a failure the run reports. It is
  // never taken again: a piece that would not fit sends the block first.
  if (block_ == nullptr) block_ = std::unique_ptr<char[]>(new char[kBlockRoom]);
  if (held_ + piece.size() > kBlockRoom) Flush();
  if (piece.size() > kBlockRoom) {
    Send(piece);
  } else {
    std::memcpy(block_.get() + held_, piece.data(), piece.size());
    held_ += piece.size();
    if (held_ >= kBlockSize) Flush();
  }
  room_ = kBlockSize - held_;
}

bool ReportStream::EndsLine() const {
  char before = sent_tail_[0];
  char last = sent_tail_[1];
  if (held_ >= 2) {
    before = block_[held_ - 2];
    last = block_[held_ - 1];
  } else if (held_ == 1) {
    before = sent_tail_[1];
    last = block_[0];
  }
  return before == kLineEnd[0] && last == kLineEnd[1];
}

void ReportStream::Flush() { CheckIo(TryFlush()); }

Status ReportStream::TryFlush() {
  if (failed_ || held_ == 0) return Status::Ok();
  const Status status = TrySend({block_.get(), held_});
  held_ = 0;
  room_ = failed_ ? 0 : kBlockSize;
  return status;
}

void ReportStream::Send(std::string_view bytes) { CheckIo(TrySend(bytes)); }

// Bytes that fail to go out count as written for EndsLine: the failure
// report then starts on a line of its own after whatever reached the reader.
Status ReportStream::TrySend(std::string_view bytes) {
  if (bytes.size() >= 2) {
    sent_tail_[0] = bytes[bytes.size() - 2];
  } else {
    sent_tail_[0] = sent_tail_[1];
  }
  sent_tail_[1] = bytes.back();
  const Status status = out_.Write(bytes);
  if (!status.ok()) {
    failed_ = true;
    held_ = 0;
    room_ = 0;
  }
  return status;
}

}  // namespace tokensurvey
