// The header file scan: finds token lines, writes their rows and stores the
// tokens for the sorted listing.
#pragma once

#include <string_view>

#include "input/file_pass.h"
#include "tokens/token_table.h"

namespace tokensurvey {

// Every token line holds this; no other line can matter to the header scan.
inline constexpr std::string_view kTokenLineMark = "{";

// A token line holds "{" and "}", its first "{" before its first "}", and at
// least one kind name (T_INV, T_NA, T_CMD, T_OPER, T_FUN, T_FNA) anywhere.
bool IsTokenLine(std::string_view line);

// Handles one header line: a token line gives a row (the path first on the
// file's first row), or a "FORMAT ERROR: " line when it has no quoted name.
// Every row's token is appended to table.
void HandleHeaderLine(ScanState& state, TTokenTable& table, std::string_view path,
                      std::string_view line);

}  // namespace tokensurvey
