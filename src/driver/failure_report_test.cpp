/*
 * Compares whole failure reports, byte for byte, with their expected text: the period added or
 * left alone, the address padded to eight digits, the cut at the end of the buffer, and the
 * numbered wording for I/O errors without host words. Both functions under test return views that
 * may point into a buffer of the caller, so each result is copied or compared while that buffer is
 * alive.
 */
#include "driver/failure_report.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace tokensurvey {
namespace {

// Copies the report into a string, since the view points into the local buffer.
std::string Format(std::string_view class_name, std::string_view module, std::uint32_t address,
                   std::string_view text) {
  FailureReportBuffer buffer;
  return std::string(FormatFailureReport(buffer, class_name, module, address, text));
}

struct ReportCase {
  std::string_view text;
  std::string_view expected;
};

TEST(FailureReportTest, FormatsClassModuleAddressAndText) {
  const ReportCase cases[] = {
      {"File not found",
       "Exception EInOutError in module tokensurvey at 0001A2B0.\nFile not found.\r\n"},
      {"I/O error 28",
       "Exception EInOutError in module tokensurvey at 0001A2B0.\nI/O error 28.\r\n"},
      {"Ends in a period.",
       "Exception EInOutError in module tokensurvey at 0001A2B0.\nEnds in a period.\r\n"},
      {"", "Exception EInOutError in module tokensurvey at 0001A2B0.\n\r\n"},
  };
  for (const ReportCase& c : cases) {
    EXPECT_EQ(Format("EInOutError", "tokensurvey", 0x1A2B0, c.text), c.expected);
  }
}

TEST(FailureReportTest, AddressIsEightUpperCaseHexDigits) {
  EXPECT_EQ(Format("EOutOfMemory", "t.exe", 0xABCDEF, "Out of memory"),
            "Exception EOutOfMemory in module t.exe at 00ABCDEF.\nOut of memory.\r\n");
  EXPECT_EQ(Format("EInOutError", "t", 0xFFFFFFFF, "x"),
            "Exception EInOutError in module t at FFFFFFFF.\nx.\r\n");
  // Zero still gives eight digits, because leading zeros are not dropped.
  EXPECT_EQ(Format("EInOutError", "t", 0, "x"),
            "Exception EInOutError in module t at 00000000.\nx.\r\n");
}

// The buffer holds 512 bytes, two of them kept for CR LF. The opening words take 32 of the other
// 510, so 478 of the 1000 letters fit and the address and the text are dropped.
TEST(FailureReportTest, AReportTooLongForItsBufferIsCutButStillEnds) {
  const std::string module(1000, 'm');
  const std::string report = Format("EInOutError", module, 1, "File not found");
  EXPECT_EQ(report.size(), FailureReportBuffer().size());
  EXPECT_EQ(report.substr(0, 32), "Exception EInOutError in module ");
  EXPECT_EQ(report.substr(report.size() - 3), "m\r\n");
}

// INT_MIN has no positive counterpart in an int, so it would catch a conversion that negates the
// number first.
TEST(IoFailureTextTest, HostWordsOrTheNumber) {
  struct Case {
    int code;
    std::string_view text;
  };
  // Numbers the host has no words for; 1 and 9999 are no host's words.
  const Case cases[] = {
      {9999, "I/O error 9999"},
      {-1, "I/O error -1"},
      {INT_MIN, "I/O error -2147483648"},
      {INT_MAX, "I/O error 2147483647"},
  };
  for (const Case& c : cases) {
    FailureTextBuffer buffer;
    EXPECT_EQ(IoFailureText(c.code, buffer), c.text) << c.code;
  }
}

}  // namespace
}  // namespace tokensurvey
