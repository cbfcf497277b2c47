#include "input/line_reader.h"

#include <algorithm>
#include <new>

#include "common/io_failure.h"
#include "common/report_stream.h"
#include "common/text_search_variants.h"
#include "input/line_break_variants.h"

namespace tokensurvey {

LineSearches ToolSearches() {
  const LineBreakFunctions line_breaks = FirstRunningLineBreakSearch();
  return {FirstRunningSearch().find, line_breaks.find_line_break, line_breaks.start_of_line};
}

LineReader::LineReader(SourceFile& file, std::span<char> buffer,
                       std::span<const std::string_view> texts, LongLines long_lines,
                       const LineSearches& searches)
    : file_(&file),
      buffer_(buffer),
      next_(buffer.data()),
      end_(buffer.data()),
      texts_(texts),
      long_lines_(long_lines),
      searches_(searches) {
  for (const std::string_view text : texts) longest_text_ = std::max(longest_text_, text.size());
}

bool LineReader::Refill() {
  block_offset_ += static_cast<std::uint64_t>(end_ - buffer_.data());
  std::size_t got = 0;
  CheckIo(file_->Read(buffer_.data(), buffer_.size(), &got));
  next_ = buffer_.data();
  end_ = next_ + got;
  return got != 0;
}

std::uint64_t LineReader::OffsetOf(const char* p) const {
  return block_offset_ + static_cast<std::uint64_t>(p - buffer_.data());
}

std::string_view LineReader::ReadLine() {
  const char* stop = searches_.find_line_break(next_, end_);
  if (stop != end_) {
    const std::string_view line(next_, static_cast<std::size_t>(stop - next_));
    PassBreak(stop);
    return line;
  }
  CurrentLine.assign(next_, end_);
  while (Refill()) {
    stop = searches_.find_line_break(next_, end_);
    CurrentLine.append(next_, stop);
    if (stop != end_) {
      PassBreak(stop);
      return CurrentLine;
    }
  }
  return CurrentLine;
}

bool LineReader::ReadLineHolding(std::string_view text, SourceLine* line) {
  while (!AtEnd()) {
    // A byte 26 before any occurrence ends the file: neither the lines
    // before it nor the part of a line up to it hold text.
    const char* hit = searches_.find_text_or_stop(next_, end_, text, kEndOfFile);
    if (hit != end_ && *hit == kEndOfFile) {
      next_ = hit;
      return false;
    }
    if (hit == end_) {
      if (PassBlockEnd(text, line)) return true;
      continue;
    }
    const char* start = searches_.start_of_line(next_, hit);
    const char* stop = searches_.find_line_break(hit, end_);
    if (stop == end_) {
      TakeLongLine(start, line);
    } else {
      *line = std::string_view(start, static_cast<std::size_t>(stop - start));
      PassBreak(stop);
    }
    return true;
  }
  return false;
}

// Apart from ReadLineHolding, like TakeLongLine, so that the lines inside
// the block, nearly all of them, are yielded by a call that saves and
// restores only what they need.
bool LineReader::PassBlockEnd(std::string_view text, SourceLine* line) {
  const char* start = searches_.start_of_line(next_, end_);
  next_ = end_;
  if (start == end_) return false;
  if (HoldLongLines()) {
    next_ = start;
    const std::string_view rest = ReadLine();
    if (rest.find(text) == std::string_view::npos) return false;
    *line = rest;
    return true;
  }
  return SearchOn(text, start, line);
}

void LineReader::TakeLongLine(const char* start, SourceLine* line) {
  if (HoldLongLines()) {
    next_ = start;
    *line = ReadLine();
  } else {
    *line = ScanKnownLine(OffsetOf(start));
  }
}

bool LineReader::HoldLongLines() {
  // Asked once a file: whether it can be read again does not change while
  // it is open.
  if (long_lines_ == LongLines::kReadAgain && !asked_whether_rereadable_) {
    FileStamp stamp;
    CheckIo(file_->Stamp(&stamp));
    rereadable_ = stamp.size != 0;
    asked_whether_rereadable_ = true;
  }
  return long_lines_ == LongLines::kHold || !rereadable_;
}

// The line from start runs past the block and holds no text so far. Only
// the bytes that text could begin in before the block's end are kept while
// the next blocks are searched; true when the line turns out to hold text,
// which is then scanned as a line that is not held.
bool LineReader::SearchOn(std::string_view text, const char* start, SourceLine* line) {
  const std::uint64_t line_start = OffsetOf(start);
  const std::size_t keep = text.size() - 1;
  std::string tail(end_ - std::min(keep, static_cast<std::size_t>(end_ - start)), end_);
  while (Refill()) {
    const char* block = buffer_.data();
    const char* stop = searches_.find_line_break(block, end_);
    const auto part = static_cast<std::size_t>(stop - block);
    std::string seam = tail;
    seam.append(block, std::min(keep, part));
    if (seam.find(text) != std::string::npos ||
        searches_.find_text_or_stop(block, stop, text, kEndOfFile) != stop) {
      *line = ScanKnownLine(line_start);
      return true;
    }
    if (stop != end_) {
      PassBreak(stop);
      return false;
    }
    tail.append(block, end_);
    tail.erase(0, tail.size() - std::min(keep, tail.size()));
  }
  return false;
}

char* LineReader::SpareBlock() {
  // Not cleared: only the bytes read again into it are touched, often a
  // few pages of it.
  if (spare_ == nullptr) spare_ = std::unique_ptr<char[]>(new char[buffer_.size()]);
  return spare_.get();
}

// One forward scan over the line from file offset start to its end, for
// what the handler will ask of it. The part before the block was passed
// over already and is read again; the reader is left after the line. The
// file's stamp is taken as the scan starts: a file that changed during the
// scan, or changes before the line's bytes are read again, is being
// written, and the bytes read again might not be those scanned, so the run
// ends with the file's failure instead.
SourceLine LineReader::ScanKnownLine(std::uint64_t start) {
  CheckIo(file_->Stamp(&stamp_));
  GatherLine(start);
  FileStamp after;
  CheckIo(file_->Stamp(&after));
  if (after != stamp_) RaiseIoFailure(Status::Error(FileChangedError()));
  if (!known_) known_.emplace(*this);
  return {*known_, known_size_};
}

void LineReader::GatherLine(std::uint64_t start) {
  known_start_ = start;
  known_size_ = 0;
  found_.assign(texts_.size(), TextFound{});
  seam_.clear();
  char* spare = SpareBlock();
  for (std::uint64_t at = start; at < block_offset_;) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), block_offset_ - at));
    CheckIo(file_->ReadAgain(stamp_, at, spare, size));
    Gather(spare, spare + size);
    at += size;
  }
  const char* p = start < block_offset_ ? buffer_.data() : buffer_.data() + (start - block_offset_);
  for (;;) {
    const char* stop = searches_.find_line_break(p, end_);
    Gather(p, stop);
    if (stop != end_) {
      PassBreak(stop);
      return;
    }
    if (!Refill()) return;
    p = buffer_.data();
  }
}

// The next bytes of the line being scanned: occurrences that began in the
// bytes before them come first, then those inside them.
void LineReader::Gather(const char* begin, const char* end) {
  const std::string_view bytes(begin, static_cast<std::size_t>(end - begin));
  const std::uint64_t at = known_size_;
  const std::size_t keep = longest_text_ == 0 ? 0 : longest_text_ - 1;
  std::string joined = seam_;
  joined.append(begin, std::min(keep, bytes.size()));
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    const std::string_view text = texts_[i];
    if (found_[i].second != kNotInLine) continue;  // all a handler asks of it is known
    for (std::size_t s = joined.find(text); s != std::string::npos && s < seam_.size();
         s = joined.find(text, s + 1)) {
      if (s + text.size() > seam_.size()) Record(i, at - seam_.size() + s);
    }
    for (std::size_t s = bytes.find(text);
         s != std::string_view::npos && found_[i].second == kNotInLine;
         s = bytes.find(text, s + 1)) {
      Record(i, at + s);
    }
  }
  if (bytes.size() >= keep) {
    seam_.assign(bytes.substr(bytes.size() - keep));
  } else {
    seam_.append(bytes);
    seam_.erase(0, seam_.size() - std::min(keep, seam_.size()));
  }
  known_size_ += bytes.size();
}

void LineReader::Record(std::size_t text, std::uint64_t offset) {
  TextFound& found = found_[text];
  if (found.first == kNotInLine) {
    found.first = offset;
  } else if (found.second == kNotInLine) {
    found.second = offset;
  }
}

std::uint64_t LineReader::FindKnown(std::string_view text, std::uint64_t from) const {
  const auto known = std::find(texts_.begin(), texts_.end(), text);
  if (known != texts_.end()) {
    const TextFound& found = found_[static_cast<std::size_t>(known - texts_.begin())];
    if (from <= found.first || found.first == kNotInLine) return found.first;
    if (from <= found.second || found.second == kNotInLine) return found.second;
  }
  return SearchKnown(text, from);
}

// What the scan did not look for is looked for in the line's bytes, read
// again block by block: the handler's texts only spare it that.
std::uint64_t LineReader::SearchKnown(std::string_view text, std::uint64_t from) const {
  if (from > known_size_) return kNotInLine;
  if (text.empty()) return from;
  const std::size_t keep = text.size() - 1;
  std::string joined;  // the last keep bytes before the block, then the block
  for (std::uint64_t at = from; at < known_size_;) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), known_size_ - at));
    CheckIo(file_->ReadAgain(stamp_, known_start_ + at, spare_.get(), size));
    const std::size_t carried = joined.size();
    joined.append(spare_.get(), size);
    const std::size_t hit = joined.find(text);
    if (hit != std::string::npos) return at - carried + hit;
    joined.erase(0, joined.size() - std::min(keep, joined.size()));
    at += size;
  }
  return kNotInLine;
}

void LineReader::WriteKnownRange(ReportStream& report, LineRange range) const {
  std::uint64_t at = known_start_ + range.offset;
  for (std::uint64_t left = range.size; left > 0;) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), left));
    CheckIo(file_->ReadAgain(stamp_, at, spare_.get(), size));
    report.Write(std::string_view(spare_.get(), size));
    at += size;
    left -= size;
  }
}

std::string LineReader::CopyKnownRange(LineRange range) const {
  std::string bytes;
  if (range.size > bytes.max_size()) throw std::bad_alloc();
  bytes.resize(static_cast<std::size_t>(range.size));
  if (!bytes.empty()) {
    CheckIo(file_->ReadAgain(stamp_, known_start_ + range.offset, bytes.data(), bytes.size()));
  }
  return bytes;
}

}  // namespace tokensurvey
