// The report that ends a failed run, after everything written before it:
//   Exception EInOutError in module tokensurvey at 0001A2B0.
//   File not found.
// The first line ends in LF alone and the report in CR LF. It is made in a
// buffer of fixed size, with no allocation, because running out of memory
// is one of the failures it reports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tokensurvey {

// Room for any failure report: the class names and texts are short, and a
// module name that does not fit is cut short.
using FailureReportBuffer = std::array<char, 512>;
// Room for an I/O failure's text, "I/O error -2147483648" the longest.
using FailureTextBuffer = std::array<char, 32>;
// Room for the program's file name in the report.
using ProgramNameBuffer = std::array<char, 256>;

// The text for an I/O failure with the host's error number code: the host's
// words for it, or "I/O error N".
std::string_view IoFailureText(int code, FailureTextBuffer& buffer);

// A period is added to text unless it is empty or already ends in one.
std::string_view FormatFailureReport(FailureReportBuffer& buffer, std::string_view class_name,
                                     std::string_view module, std::uint32_t address,
                                     std::string_view text);

}  // namespace tokensurvey
