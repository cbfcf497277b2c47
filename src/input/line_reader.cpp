#include "input/line_reader.h"

#include <algorithm>
#include <array>
#include <new>

#include "common/io_failure.h"
#include "common/report_stream.h"
#include "common/text_search.h"
#include "common/text_search_variants.h"
#include "input/line_break_variants.h"

namespace tokensurvey {

LineSearches ToolSearches() {
  const LineBreakFunctions line_breaks = FirstRunningLineBreakSearch();
  const SearchFunctions search = FirstRunningSearch();
  return {search.find, line_breaks.find_line_break, line_breaks.start_of_line, search.find_text};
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
  if (unchecked_ != nullptr || ended_) return RefillPastUnchecked();
  return ReadBlock();
}

bool LineReader::ReadBlock() {
  block_offset_ += static_cast<std::uint64_t>(end_ - buffer_.data());
  std::size_t got = 0;
  CheckIo(file_->Read(buffer_.data(), buffer_.size(), &got));
  next_ = buffer_.data();
  end_ = next_ + got;
  SearchBlockAlone();
  return got != 0;
}

// A short block, as a rule the file's last or only one, is looked through
// for a byte 26 only if the file goes on after it; a full one, only if a
// line is handed out after it, by reading it again. So a full block is
// searched for the text alone only where the file can be read again.
void LineReader::SearchBlockAlone() {
  search_alone_ = searches_.find_text != nullptr && (!BlockIsFull() || !HoldLongLines());
}

// The block's bytes from unchecked_ on were passed over by searches for
// the text alone. A full block of a file that can be read again is left so
// (BlocksPassedOverHoldNo26 reads it again if it has to). Of a short one,
// the next few bytes are read first, and the block looked through only
// when there are some: a 26 found leaves the reader on it, at the file's
// end.
bool LineReader::RefillPastUnchecked() {
  if (ended_) return false;
  const char* const unchecked = unchecked_;
  unchecked_ = nullptr;
  if (BlockIsFull() && !HoldLongLines()) {
    if (unchecked_before_ == kNotInLine) unchecked_before_ = OffsetOf(unchecked);
    return ReadBlock();
  }
  std::array<char, 64> first{};
  std::size_t got = 0;
  CheckIo(file_->Read(first.data(), std::min(first.size(), buffer_.size()), &got));
  if (got != 0) {
    const char* const stop = FindByte(unchecked, end_, kEndOfFile);
    if (stop != end_) {
      next_ = stop;
      return false;
    }
  }
  block_offset_ += static_cast<std::uint64_t>(end_ - buffer_.data());
  std::copy_n(first.data(), got, buffer_.data());
  std::size_t more = 0;
  if (got != 0 && buffer_.size() > got) {
    CheckIo(file_->Read(buffer_.data() + got, buffer_.size() - got, &more));
  }
  next_ = buffer_.data();
  end_ = next_ + got + more;
  SearchBlockAlone();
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

// Where SearchBlockAlone allows it, the text is searched for alone, a
// compare less a vector, while lines are passed over, and the bytes passed
// over are looked through for a byte 26 only when a line is to be handed
// out (PassedOverUpTo), or when a short block turns out not to be the
// file's last (RefillPastUnchecked). From a block's first line handed out
// on, where more tend to follow, text and 26 are searched for at once.
inline const char* LineReader::FindTextOrStop(std::string_view text) {
  if (!search_alone_ || searches_.find_text == nullptr) {
    return searches_.find_text_or_stop(next_, end_, text, kEndOfFile);
  }
  if (unchecked_ == nullptr) unchecked_ = next_;
  return searches_.find_text(next_, end_, text);
}

bool LineReader::PassedOverUpTo(const char* p) {
  search_alone_ = false;
  if (unchecked_before_ != kNotInLine && !BlocksPassedOverHoldNo26()) return false;
  if (unchecked_ == nullptr) return true;
  const char* const stop = FindByte(unchecked_, p, kEndOfFile);
  unchecked_ = nullptr;
  if (stop == p) return true;
  next_ = stop;
  return false;
}

// The bytes of the blocks before this one that were passed over unchecked,
// read again against the stamp the file had as they were first read: a file
// changed since ends the run with its failure, as a long line's does. A 26
// among them ends the file, which the reader is then left at.
bool LineReader::BlocksPassedOverHoldNo26() {
  const std::uint64_t from = unchecked_before_;
  unchecked_before_ = kNotInLine;
  char* const spare = SpareBlock();
  for (std::uint64_t at = from; at < block_offset_;) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), block_offset_ - at));
    CheckIo(file_->ReadAgain(first_stamp_, at, spare, size));
    if (FindByte(spare, spare + size, kEndOfFile) != spare + size) {
      unchecked_ = nullptr;
      next_ = end_;
      ended_ = true;
      return false;
    }
    at += size;
  }
  return true;
}

namespace {

// Whether then stands in [begin, end); a one-byte then, the handlers' kind,
// by memchr.
bool HoldsBetween(const char* begin, const char* end, std::string_view then) {
  const std::string_view bytes(begin, static_cast<std::size_t>(end - begin));
  if (then.size() == 1) return bytes.find(then.front()) != std::string_view::npos;
  return bytes.find(then) != std::string_view::npos;
}

// Whether a line known to hold text holds then after its first text.
bool HoldsAfterText(const SourceLine& line, std::string_view text, std::string_view then) {
  return then.empty() || line.Find(then, line.Find(text) + text.size()) != kNotInLine;
}

}  // namespace

bool LineReader::ReadLineHolding(std::string_view text, std::string_view then, SourceLine* line) {
  while (!AtEnd()) {
    // A byte 26 before any occurrence ends the file: neither the lines
    // before it nor the part of a line up to it hold text.
    const char* hit = FindTextOrStop(text);
    if (hit != end_ && *hit == kEndOfFile) {
      next_ = hit;
      return false;
    }
    if (hit == end_) {
      if (PassBlockEnd(text, line) && HoldsAfterText(*line, text, then)) return true;
      continue;
    }
    // The search began at a line's start, so hit is the line's first text.
    // The text often ends its line ("{" after a declaration): the byte
    // after it is looked at before the line's end is searched for.
    const char* const after = hit + text.size();
    const char* const stop =
        after != end_ && EndsLine(*after) ? after : searches_.find_line_break(after, end_);
    if (stop != end_ && !then.empty() && !HoldsBetween(after, stop, then)) {
      PassBreak(stop);
      continue;
    }
    // The line is handed out, or scanned past the block: a 26 passed over
    // before it would have ended the file first.
    if ((unchecked_ != nullptr || unchecked_before_ != kNotInLine) && !PassedOverUpTo(hit)) {
      return false;
    }
    if (stop == end_) {
      TakeLongLine(searches_.start_of_line(next_, hit), line);
      if (HoldsAfterText(*line, text, then)) return true;
      continue;
    }
    const char* start = searches_.start_of_line(next_, hit);
    *line = std::string_view(start, static_cast<std::size_t>(stop - start));
    PassBreak(stop);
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
    CheckIo(file_->Stamp(&first_stamp_));
    rereadable_ = first_stamp_.size != 0;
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
      // The bytes of the line before this block may have been passed over
      // unchecked, as may those before the line.
      if (unchecked_before_ != kNotInLine && !BlocksPassedOverHoldNo26()) return false;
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
