#include "platform/failure_info.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace tokensurvey {
namespace {

TEST(WindowsFailureInfoTest, ErrorTextForWindowsErrorNumbers) {
  struct Case {
    int code;
    std::string_view text;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, "File not found"},
      {ERROR_PATH_NOT_FOUND, "Invalid filename"},
      {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
      {ERROR_ACCESS_DENIED, "File access denied"},
      {ERROR_SHARING_VIOLATION, "I/O error 32"},
      {ERROR_DISK_FULL, "I/O error 112"},
      {ERROR_INVALID_NAME, "I/O error 123"},
      {ERROR_NO_DATA, "I/O error 232"},
      {-1, "I/O error -1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
}

TEST(WindowsFailureInfoTest, ProgramNameIsTheExecutableFileName) {
  EXPECT_EQ(ProgramName(), "tokensurvey_unit_tests.exe");
}

TEST(WindowsFailureInfoTest, CodeOffsetCountsFromTheImageStart) {
  const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  const std::uint32_t size = nt->OptionalHeader.SizeOfImage;

  EXPECT_EQ(CodeOffset(image), 0U);
  EXPECT_EQ(CodeOffset(image + 0x1234), 0x1234U);
  const std::uint32_t offset = CodeOffset(reinterpret_cast<const void*>(&ErrorText));
  EXPECT_GT(offset, 0U);
  EXPECT_LT(offset, size);
}

}  // namespace
}  // namespace tokensurvey
