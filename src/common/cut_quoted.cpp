/*
 * Finds two quotes in turn and returns the range between them.
 */
#include "common/cut_quoted.h"

namespace tokensurvey {

std::optional<LineRange> CutQuoted(const SourceLine& line) {
  const std::uint64_t open = line.Find(kQuote);
  if (open == kNotInLine) return std::nullopt;
  const std::uint64_t close = line.Find(kQuote, open + 1);
  if (close == kNotInLine) return std::nullopt;
  // Quotes at 2 and 8 give offset 3, size 5.
  return LineRange{open + 1, close - open - 1};
}

}  // namespace tokensurvey
