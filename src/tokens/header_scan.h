// The header file scan: finds token lines, writes their rows and stores the
// tokens for the sorted listing.
#pragma once

#include <string_view>

#include "common/scan_state.h"
#include "common/source_line.h"
#include "tokens/token_table.h"

namespace tokensurvey {

// The text every token line holds; no other line can matter to the header
// scan.
inline constexpr std::string_view kTokenLineRequiredText = "{";
// And what it holds after that: its first "}" comes after its first "{".
inline constexpr std::string_view kTokenLineRequiredAfter = "}";

// A token line holds "{" and "}", its first "{" before its first "}", and at
// least one kind name (tokens/token_vocabulary.h) anywhere.
bool IsTokenLine(const SourceLine& line);

// Handles one header line: a token line gives a row (the path first on the
// file's first row), or a "FORMAT ERROR: " line when it has no quoted name.
// Every row's token is appended to table.
void HandleHeaderLine(ScanState& state, TTokenTable& table, std::string_view path,
                      const SourceLine& line);

// The header scan as the file pass runs it, appending to table.
LineHandler HeaderLineHandler(TTokenTable& table);

}  // namespace tokensurvey
