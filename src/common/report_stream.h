// The report on its way out. Every Write is one piece of the report: a
// console sees each piece at once, while a file or pipe gets large blocks,
// with no system call per piece. The bytes and their order are the same.
#pragma once

#include <cstddef>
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
  void Write(std::string_view piece);
  // Sends out whatever is held back.
  void Flush();
  // The same for the failure path, which is already handling one failure:
  // says how it went instead of raising another.
  Status TryFlush();

  bool failed() const { return failed_; }
  // Whether the report so far is empty or ends with a line end: a failure
  // report that follows a row cut short must start on a line of its own.
  bool EndsLine() const { return ends_line_; }

 private:
  // Room beyond the block, so that small pieces fill it up to its size
  // before it goes out.
  static constexpr std::size_t kBlockSlack = 4096;

  void Send(std::string_view bytes);
  void Follow(std::string_view piece);
  Status TrySend(std::string_view bytes);

  OutputChannel& out_;
  bool write_through_;
  bool failed_ = false;
  std::string pending_;
  bool ends_line_ = true;
  char last_byte_ = '\0';
};

}  // namespace tokensurvey
