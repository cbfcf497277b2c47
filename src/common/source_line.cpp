/*
 * Serves both kinds of line, with known_ deciding: when null, the bytes come from held_, otherwise
 * from the KnownLine.
 */
#include "common/source_line.h"

#include "common/report_stream.h"

namespace tokensurvey {

// An offset past the end makes substr throw, while a size past the end is cut short.
std::string_view SourceLine::Held(LineRange range) const {
  // A held line's offsets fit in memory, so in std::size_t.
  return held_.substr(static_cast<std::size_t>(range.offset), static_cast<std::size_t>(range.size));
}

void SourceLine::WritePiece(ReportStream& report, std::string_view prefix, LineRange range,
                            std::string_view suffix) const {
  if (known_ != nullptr) {
    // An empty prefix would otherwise reach a console as an empty write.
    if (!prefix.empty()) report.Write(prefix);
    known_->WriteRange(report, range);
    if (!suffix.empty()) report.Write(suffix);
    return;
  }
  std::string piece;
  const std::string_view bytes = Held(range);
  piece.reserve(prefix.size() + bytes.size() + suffix.size());
  piece += prefix;
  piece += bytes;
  piece += suffix;
  // Joined first, so a console gets the piece in a single write.
  report.Write(piece);
}

std::string SourceLine::Copy(LineRange range) const {
  if (known_ != nullptr) return known_->CopyRange(range);
  return std::string(Held(range));
}

}  // namespace tokensurvey
