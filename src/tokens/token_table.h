// The token record and the run's token table: what the header scan finds and
// the sorted listing writes out again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tokens/token_vocabulary.h"

namespace tokensurvey {

// The seven marks of a token, one bit each. The bit order is the order of the
// mark columns in a report row, which token_vocabulary.h fixes.
using TTokenMarks = std::uint8_t;
inline constexpr TTokenMarks tmCmd = MarkOfWord("T_CMD");
inline constexpr TTokenMarks tmFun = MarkOfWord("T_FUN");
inline constexpr TTokenMarks tmFna = MarkOfWord("T_FNA");
inline constexpr TTokenMarks tmOper = MarkOfWord("T_OPER");
inline constexpr TTokenMarks tmNa = MarkOfWord("T_NA");
inline constexpr TTokenMarks tmMx170 = MarkOfWord("MX170");
inline constexpr TTokenMarks tmMx470 = MarkOfWord("MX470");

struct TTokenEntry {
  std::string Name;  // as cut from the line; may be empty
  TTokenMarks Marks = 0;
};

// Tokens in the order they were found, reordered only by SortTokens. The
// table grows as needed: nothing found is ever dropped. Its size is the run's
// token count.
using TTokenTable = std::vector<TTokenEntry>;

}  // namespace tokensurvey
