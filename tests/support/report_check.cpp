/*
 * Assembles expected reports from their rows and compares them with output byte for byte.
 * FailureReport writes the build-dependent address already masked and MaskAddress masks it in the
 * output, so SameBytes can compare the two.
 */
#include "support/report_check.h"

#include <algorithm>
#include <cstdio>

namespace tokensurvey::testing {
namespace {

// The backslash is doubled so that a carriage return, shown as \x0D, differs from those four
// characters in the text.
std::string Escaped(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      text += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      text += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    }
  }
  return text;
}

std::string Around(std::string_view bytes, std::size_t at) {
  // Quotes up to 60 bytes before at and 60 from it on: 100 gives bytes 40 to 159, 10 gives 0 to
  // 69.
  const std::size_t begin = at < 60 ? 0 : at - 60;
  std::string quoted = "\"";
  quoted += Escaped(bytes.substr(begin, std::min<std::size_t>(at - begin + 60, 200)));
  quoted += '"';
  return quoted;
}

}  // namespace

std::string Report(std::string_view header_rows, std::string_view sorted_rows,
                   std::string_view c_rows) {
  return ReportUpToCFiles(header_rows, sorted_rows) + std::string(c_rows);
}

std::string ReportUpToCFiles(std::string_view header_rows, std::string_view sorted_rows) {
  std::string report(kHeaderTitle);
  report += header_rows;
  report += "\r\n\r\n";
  report += kSortedTitle;
  report += sorted_rows;
  report += "\r\n\r\n\r\n";
  report += kCTitle;
  return report;
}

std::string FailureReport(std::string_view text) {
  return "Exception EInOutError in module tokensurvey at XXXXXXXX.\n" + std::string(text) + ".\r\n";
}

std::string MaskAddress(std::string output) {
  const std::size_t at = output.rfind("Exception ");
  if (at == std::string::npos) return output;
  const std::size_t address = output.find(" at ", at);
  // The separator takes 4 bytes and the address 8, hence 12; output that ends sooner is left
  // alone.
  if (address != std::string::npos && address + 12 <= output.size()) {
    output.replace(address + 4, 8, "XXXXXXXX");
  }
  return output;
}

::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // Stops at the shorter end, so abc against abcd differs at byte 3, the size of the shorter.
  const auto mismatch =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto at = static_cast<std::size_t>(mismatch.first - actual.begin());
  return ::testing::AssertionFailure()
         << "got " << actual.size() << " bytes, expected " << expected.size()
         << "; first difference at byte " << at << "\n  got:      " << Around(actual, at)
         << "\n  expected: " << Around(expected, at);
}

}  // namespace tokensurvey::testing
