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
  // Three pieces, not one joined: joining would allocate in the middle of a
  // row, and copy a held line of any size once more.
  report.Write(prefix);
  if (known_ != nullptr) {
    known_->WriteRange(report, range);
  } else {
    report.Write(Held(range));
  }
  report.Write(suffix);
}

std::string SourceLine::Copy(LineRange range) const {
  if (known_ != nullptr) return known_->CopyRange(range);
  return std::string(Held(range));
}

}  // namespace tokensurvey
