#include "driver/failure_report.h"

#include <array>
#include <cstdio>

namespace tokensurvey {

std::string FormatFailureReport(std::string_view class_name, std::string_view module,
                                std::uint32_t address, std::string_view text) {
  std::array<char, 9> hex{};
  std::snprintf(hex.data(), hex.size(), "%08X", static_cast<unsigned>(address));
  std::string report = "Exception ";
  report += class_name;
  report += " in module ";
  report += module;
  report += " at ";
  report += hex.data();
  report += ".\n";
  report += text;
  if (!text.empty() && text.back() != '.') report += '.';
  report += "\r\n";
  return report;
}

}  // namespace tokensurvey
