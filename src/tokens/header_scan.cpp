#include "tokens/header_scan.h"

#include <optional>
#include <string>

#include "common/cut_quoted.h"
#include "tokens/token_marks.h"

namespace tokensurvey {
namespace {

// Names shorter than this are padded with spaces, so short names line up.
constexpr std::size_t kNameWidth = 15;

void WriteTokenRow(ReportStream& report, std::string_view name, TTokenMarks marks) {
  std::string piece;
  piece.reserve(name.size() + kNameWidth + 2);
  piece += ',';
  piece += name;
  if (name.size() < kNameWidth) piece.append(kNameWidth - name.size(), ' ');
  piece += ',';
  report.Write(piece);
  WriteMarkColumns(report, marks);
}

}  // namespace

bool IsTokenLine(std::string_view line) {
  const std::size_t open = line.find('{');
  if (open == std::string_view::npos) return false;
  const std::size_t close = line.find('}');
  if (close == std::string_view::npos || close < open) return false;
  return HoldsKindName(line);
}

void HandleHeaderLine(ScanState& state, TTokenTable& table, std::string_view path,
                      std::string_view line) {
  if (!IsTokenLine(line)) return;
  const TTokenMarks marks = MarksForLine(path, line);
  if (!state.FileHeaderWritten) {
    state.report.Write(path);
    state.FileHeaderWritten = true;
  }
  const std::optional<std::string_view> name = CutQuoted(line);
  if (!name) {
    std::string piece = "FORMAT ERROR: ";
    piece += line;
    piece += kLineEnd;
    state.report.Write(piece);
    return;
  }
  WriteTokenRow(state.report, *name, marks);
  table.push_back({std::string(*name), marks});
}

}  // namespace tokensurvey
