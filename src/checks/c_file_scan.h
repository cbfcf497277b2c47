// The C file scan: lists the quoted keyword of every line on which
// "checkstring" comes before the first double quote.
#pragma once

#include <string_view>

#include "common/scan_state.h"
#include "common/source_line.h"

namespace tokensurvey {

// Every selected line holds this word; no other line can matter to the scan.
inline constexpr std::string_view kCheckstringWord = "checkstring";

// A selected line holds "checkstring" and a double quote, the word first.
bool IsCheckstringLine(const SourceLine& line);

// Handles one C line: the file's first selected line brings its heading
// "extracted from PATH"; each selected line gives " ," and its quoted text,
// or the whole line when it has only one double quote.
void HandleCLine(ScanState& state, std::string_view path, const SourceLine& line);

// The C scan as the file pass runs it.
LineHandler CLineHandler();

}  // namespace tokensurvey
