// The token record and the run's token table: what the header scan finds and
// the sorted listing writes out again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tokensurvey {

// The seven marks of a token, one bit each. The bit order is the order of the
// mark columns in a report row.
using TTokenMarks = std::uint8_t;
inline constexpr TTokenMarks tmCmd = 1U << 0;    // line holds "T_CMD"
inline constexpr TTokenMarks tmFun = 1U << 1;    // line holds "T_FUN"
inline constexpr TTokenMarks tmFna = 1U << 2;    // line holds "T_FNA"
inline constexpr TTokenMarks tmOper = 1U << 3;   // line holds "T_OPER"
inline constexpr TTokenMarks tmNa = 1U << 4;     // line holds "T_NA"
inline constexpr TTokenMarks tmMx170 = 1U << 5;  // file path holds "MX170"
inline constexpr TTokenMarks tmMx470 = 1U << 6;  // file path holds "MX470"

struct TTokenEntry {
  std::string Name;  // as cut from the line; may be empty
  TTokenMarks Marks = 0;
};

// Tokens in the order they were found, reordered only by SortTokens. The
// table grows as needed: nothing found is ever dropped. Its size is the run's
// token count.
using TTokenTable = std::vector<TTokenEntry>;

}  // namespace tokensurvey
