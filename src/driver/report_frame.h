// The report's frame: the three section headers and the empty lines between
// the sections. Every line of the report ends in CR LF.
#pragma once

#include <string_view>

namespace tokensurvey {

// The first header carries a "##" cell over each mark column, so the rows
// below it read as a table.
inline constexpr std::string_view kHeaderSectionTitle =
    "########## searching header files ##########,################,##,##,##,##,##,##,##\r\n";
inline constexpr std::string_view kSortedSectionTitle =
    "########## sorted list of tokens ###########\r\n";
inline constexpr std::string_view kCSectionTitle =
    "########## searching C files ###############\r\n";

inline constexpr std::string_view kAfterHeaderSection = "\r\n\r\n";
inline constexpr std::string_view kAfterSortedSection = "\r\n\r\n\r\n";

}  // namespace tokensurvey
