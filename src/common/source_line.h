// One line of a source file as the line handlers see it: held in memory, or,
// when it ran past the read block, known by what a forward scan found in it
// and read again from the file where its bytes are written. Both kinds answer
// the same questions, so each handler's rules are written once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tokensurvey {

class ReportStream;

// Offsets and sizes within a line are 64 bits wide: a line can be longer
// than a 32-bit host can address.
inline constexpr std::uint64_t kNotInLine = UINT64_MAX;

struct LineRange {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// A line that is not held: the line reader scanned it for the handler's
// texts and can read its bytes again.
class KnownLine {
 public:
  virtual std::uint64_t Find(std::string_view text, std::uint64_t from) const = 0;
  virtual void WriteRange(ReportStream& report, LineRange range) const = 0;
  virtual std::string CopyRange(LineRange range) const = 0;

 protected:
  ~KnownLine() = default;
};

class SourceLine {
 public:
  // A line held in memory (implicit, so that a string works as a line).
  SourceLine(std::string_view held = {}) : held_(held) {}
  SourceLine(const KnownLine& known, std::uint64_t size) : known_(&known), size_(size) {}

  std::uint64_t size() const { return known_ == nullptr ? held_.size() : size_; }
  LineRange Whole() const { return {0, size()}; }

  // The offset of the first occurrence of text that starts at or after from,
  // or kNotInLine. A line that is not held was scanned for its handler's
  // texts and knows of each its first occurrence and the one after it; any
  // other question reads the line again from the file.
  // Inline: a held line is what nearly every line is, and the scans ask
  // several texts of each.
  std::uint64_t Find(std::string_view text, std::uint64_t from = 0) const {
    if (known_ != nullptr) return known_->Find(text, from);
    if (from > held_.size()) return kNotInLine;
    const auto start = static_cast<std::size_t>(from);
    const std::size_t at = text.size() == 1 ? held_.find(text[0], start) : held_.find(text, start);
    return at == std::string_view::npos ? kNotInLine : at;
  }
  bool Holds(std::string_view text) const { return Find(text) != kNotInLine; }

  // Writes prefix, the bytes of range and suffix: one piece for a held line;
  // for one that is not, the bytes are read again from the file and written
  // block by block between the two.
  void WritePiece(ReportStream& report, std::string_view prefix, LineRange range,
                  std::string_view suffix) const;
  std::string Copy(LineRange range) const;

 private:
  std::string_view Held(LineRange range) const;

  std::string_view held_;
  const KnownLine* known_ = nullptr;
  std::uint64_t size_ = 0;
};

}  // namespace tokensurvey
