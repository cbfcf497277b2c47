/*
 * Turns C lines into report rows: HandleCLine tests a line, has the heading written before the
 * first row, then writes the cut text.
 */
#include "checks/c_file_scan.h"

#include <optional>

#include "common/cut_quoted.h"
#include "common/report_stream.h"

namespace tokensurvey {

bool IsCheckstringLine(const SourceLine& line) {
  const std::uint64_t word = line.Find(kCheckstringWord);
  if (word == kNotInLine) return false;
  const std::uint64_t quote = line.Find(kQuote);
  // A missing quote is kNotInLine, the largest value, so word < quote alone would pass it.
  // "mycheckstring" matches too, "CheckString" does not.
  return quote != kNotInLine && word < quote;
}

void HandleCLine(ScanState& state, std::string_view path, const SourceLine& line) {
  if (!IsCheckstringLine(line)) return;
  state.WriteFileHeading({"extracted from ", path, kLineEnd});
  const std::optional<LineRange> text = CutQuoted(line);
  if (text) {
    // checkstring(p, "ELSE") gives " ,ELSE".
    line.WritePiece(state.report, " ,", *text, kLineEnd);
  } else {
    line.WritePiece(state.report, "", line.Whole(), kLineEnd);
  }
}

LineHandler CLineHandler() {
  return {.required_text = kCheckstringWord,
          .required_after = kQuote,
          .texts = {kCheckstringWord, kQuote},
          .handle = [](void*, ScanState& state, std::string_view path,
                       const SourceLine& line) { HandleCLine(state, path, line); },
          .context = nullptr};
}

}  // namespace tokensurvey
