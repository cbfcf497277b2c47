// The report on its way out. Every Write is one piece of the report: a
// console sees each piece at once, while a file or pipe gets large blocks,
// with no system call per piece. The bytes and their order are the same.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/output_channel.h"

namespace tokensurvey {

inline constexpr std::string_view kLineEnd = "\r\n";

class ReportStream {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{256} * 1024;

  // Allocates nothing: the stream is made before the run's failures are
  // caught.
  explicit ReportStream(OutputChannel& out);

  // Throws IoFailure when the channel fails. After that the stream holds and
  // writes nothing more, so no byte follows the failure but its report.
  // Allocates only for the first piece, the block's room: no row is cut by
  // memory running out in its middle. A piece too large for the block goes
  // out as it is, without a copy.
  void Write(std::string_view piece) {
    // A row is a dozen small pieces: the common case, a piece that leaves the
    // held block short of its size, is a copy and nothing else.
    if (piece.size() < room_) {
      std::memcpy(block_.get() + held_, piece.data(), piece.size());
      held_ += piece.size();
      room_ -= piece.size();
      return;
    }
    WriteRest(piece);
  }
  // Sends out whatever is held back.
  void Flush();
  // The same for the failure path, which is already handling one failure:
  // says how it went instead of raising another.
  Status TryFlush();

  bool failed() const { return failed_; }
  // Whether the report so far is empty or ends with a line end: a failure
  // report that follows a row cut short must start on a line of its own.
  bool EndsLine() const;

 private:
  // Room beyond the block, so that small pieces fill it up to its size
  // before it goes out.
  static constexpr std::size_t kBlockSlack = 4096;

  static constexpr std::size_t kBlockRoom = kBlockSize + kBlockSlack;

  void WriteRest(std::string_view piece);
  void Send(std::string_view bytes);
  Status TrySend(std::string_view bytes);

  OutputChannel& out_;
  bool write_through_;
  bool failed_ = false;
  std::unique_ptr<char[]> block_;  // kBlockRoom bytes, from the first piece on
  std::size_t held_ = 0;           // how many of them are held back
  // How many more bytes a piece may have and still go into the block by
  // Write's copy alone: none while the stream writes through, has failed or
  // has no block yet.
  std::size_t room_ = 0;
  // The last two bytes handed to the channel (a line end before the first),
  // for EndsLine.
  char sent_tail_[2] = {kLineEnd[0], kLineEnd[1]};
};

}  // namespace tokensurvey
