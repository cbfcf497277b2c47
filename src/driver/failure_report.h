// The report that ends a failed run, after everything written before it:
//   Exception EInOutError in module tokensurvey at 0001A2B0.
//   File not found.
// The first line ends in LF alone and the report in CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tokensurvey {

// A period is added to text unless it is empty or already ends in one.
std::string FormatFailureReport(std::string_view class_name, std::string_view module,
                                std::uint32_t address, std::string_view text);

}  // namespace tokensurvey
