#include "input/line_reader.h"

#include "common/io_failure.h"
#include "common/text_search.h"
#include "input/line_break_search.h"

namespace tokensurvey {

LineReader::LineReader(SourceFile& file, char* buffer, std::size_t capacity)
    : file_(file), buffer_(buffer), capacity_(capacity), next_(buffer), end_(buffer) {}

bool LineReader::Refill() {
  std::size_t got = 0;
  CheckIo(file_.Read(buffer_, capacity_, &got));
  next_ = buffer_;
  end_ = buffer_ + got;
  return got != 0;
}

bool LineReader::AtEnd() {
  if (next_ == end_ && !Refill()) return true;
  return *next_ == kEndOfFile;  // stays put, so the file stays at its end
}

void LineReader::PassBreak(const char* stop) {
  // A 26 is never consumed: it keeps the file at its end.
  next_ = (*stop == kEndOfFile) ? stop : stop + 1;
}

std::string_view LineReader::ReadLine() {
  const char* stop = FindLineBreak(next_, end_);
  if (stop != end_) {
    const std::string_view line(next_, static_cast<std::size_t>(stop - next_));
    PassBreak(stop);
    return line;
  }
  CurrentLine.assign(next_, end_);
  while (Refill()) {
    stop = FindLineBreak(next_, end_);
    CurrentLine.append(next_, stop);
    if (stop != end_) {
      PassBreak(stop);
      return CurrentLine;
    }
  }
  return CurrentLine;
}

bool LineReader::ReadLineHolding(std::string_view text, std::string_view* line) {
  while (!AtEnd()) {
    // A byte 26 before any occurrence ends the file: neither the lines
    // before it nor the part of a line up to it hold text.
    const char* hit = FindTextOrStop(next_, end_, text, kEndOfFile);
    if (hit != end_ && *hit == kEndOfFile) {
      next_ = hit;
      return false;
    }
    if (hit != end_) {
      next_ = StartOfLine(next_, hit);
      *line = ReadLine();
      return true;
    }
    // No whole occurrence in the buffer: pass over its complete lines, then
    // read the line that runs past its end whole, since text may straddle
    // the two blocks.
    next_ = StartOfLine(next_, end_);
    if (next_ == end_) continue;
    const std::string_view rest = ReadLine();
    if (rest.find(text) != std::string_view::npos) {
      *line = rest;
      return true;
    }
  }
  return false;
}

}  // namespace tokensurvey
