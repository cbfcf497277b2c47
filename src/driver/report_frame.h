// The report's frame: the three section headers and the empty lines between
// the sections. Every line of the report ends in CR LF.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/report_stream.h"
#include "tokens/token_vocabulary.h"

namespace tokensurvey {

// The first header carries a "##" cell over each mark column, so the rows
// below it read as a table.
inline constexpr std::string_view kHeaderSectionTitle =
    "########## searching header files ##########,################,##,##,##,##,##,##,##\r\n";

// The "##" cells that close a header line, one per mark column.
constexpr std::size_t CountMarkCells(std::string_view title) {
  if (title.ends_with(kLineEnd)) title.remove_suffix(kLineEnd.size());
  std::size_t cells = 0;
  for (; title.ends_with(",##"); title.remove_suffix(3)) ++cells;
  return cells;
}
static_assert(CountMarkCells(kHeaderSectionTitle) == kMarkColumnCount,
              "the first section header has a ## cell over each mark column");

inline constexpr std::string_view kSortedSectionTitle =
    "########## sorted list of tokens ###########\r\n";
inline constexpr std::string_view kCSectionTitle =
    "########## searching C files ###############\r\n";

inline constexpr std::string_view kAfterHeaderSection = "\r\n\r\n";
inline constexpr std::string_view kAfterSortedSection = "\r\n\r\n\r\n";

}  // namespace tokensurvey
