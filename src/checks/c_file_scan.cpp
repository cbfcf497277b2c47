#include "checks/c_file_scan.h"

#include <optional>
#include <string>

#include "common/cut_quoted.h"

namespace tokensurvey {

bool IsCheckstringLine(std::string_view line) {
  const std::size_t word = line.find(kCheckstringWord);
  if (word == std::string_view::npos) return false;
  const std::size_t quote = line.find('"');
  return quote != std::string_view::npos && word < quote;
}

void HandleCLine(ScanState& state, std::string_view path, std::string_view line) {
  if (!IsCheckstringLine(line)) return;
  std::string piece;
  if (!state.FileHeaderWritten) {
    piece = "extracted from ";
    piece += path;
    piece += kLineEnd;
    state.report.Write(piece);
    state.FileHeaderWritten = true;
  }
  const std::optional<std::string_view> text = CutQuoted(line);
  if (text) {
    piece.assign(" ,");
    piece += *text;
  } else {
    piece.assign(line);
  }
  piece += kLineEnd;
  state.report.Write(piece);
}

}  // namespace tokensurvey
