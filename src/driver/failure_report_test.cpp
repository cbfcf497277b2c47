#include "driver/failure_report.h"

#include <gtest/gtest.h>

namespace tokensurvey {
namespace {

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
    EXPECT_EQ(FormatFailureReport("EInOutError", "tokensurvey", 0x1A2B0, c.text), c.expected);
  }
}

TEST(FailureReportTest, AddressIsEightUpperCaseHexDigits) {
  EXPECT_EQ(FormatFailureReport("EOutOfMemory", "t.exe", 0xABCDEF, "Out of memory"),
            "Exception EOutOfMemory in module t.exe at 00ABCDEF.\nOut of memory.\r\n");
  EXPECT_EQ(FormatFailureReport("EInOutError", "t", 0xFFFFFFFF, "x"),
            "Exception EInOutError in module t at FFFFFFFF.\nx.\r\n");
}

}  // namespace
}  // namespace tokensurvey
