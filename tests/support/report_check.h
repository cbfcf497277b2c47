// What the tests of the real executable share about its report: the frame
// around the three sections, the failure report, and a byte-exact comparison
// that points at the first difference instead of printing megabytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tokensurvey::testing {

inline constexpr std::string_view kHeaderTitle =
    "########## searching header files ##########,################,##,##,##,##,##,##,##\r\n";
inline constexpr std::string_view kSortedTitle = "########## sorted list of tokens ###########\r\n";
inline constexpr std::string_view kCTitle = "########## searching C files ###############\r\n";

// A complete report from the rows of its three sections.
std::string Report(std::string_view header_rows, std::string_view sorted_rows,
                   std::string_view c_rows);

// The report up to the end of the sorted section and the C section's title:
// what a run that fails in its first C file has written.
std::string ReportUpToCFiles(std::string_view header_rows, std::string_view sorted_rows);

// The failure report for text, its build-dependent address masked as
// MaskAddress masks it.
std::string FailureReport(std::string_view text);

// Replaces the address in the failure report at the end of output, if there
// is one, by XXXXXXXX.
std::string MaskAddress(std::string output);

// Equal bytes, or a message giving both sizes, the first differing offset and
// the bytes around it, escaped.
::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected);

}  // namespace tokensurvey::testing
