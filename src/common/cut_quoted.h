// Cuts the text between a line's first double quote and the next one. Both
// scans use it: for a token's name and for a checkstring keyword.
#pragma once

#include <optional>

#include "common/source_line.h"

#include <string_view>

namespace tokensurvey {

// The byte a quoted text stands between.
inline constexpr std::string_view kQuote = "\"";

// No value when the line has fewer than two double quotes; that differs from
// the empty text two adjacent quotes give.
std::optional<LineRange> CutQuoted(const SourceLine& line);

}  // namespace tokensurvey
