/*
 * Checks how Windows error numbers are worded and classified, and how the running test executable
 * is named and its code located. The wording is checked through IoFailureText, so numbers without
 * words of their own are covered too. The last two tests take their expected values from the
 * loaded executable itself.
 */
#include "platform/failure_info.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>

#include "driver/failure_report.h"

namespace tokensurvey {
namespace {

TEST(WindowsFailureInfoTest, FailureTextForWindowsErrorNumbers) {
  struct Case {
    int code;
    std::string_view text;
  };
  // ErrorWords knows the first four; for the rest it returns an empty view, and the text expected
  // carries the number.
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
  for (const Case& c : cases) {
    FailureTextBuffer buffer;
    EXPECT_EQ(IoFailureText(c.code, buffer), c.text) << c.code;
  }
}

TEST(WindowsFailureInfoTest, ShortagesAndBrokenPipes) {
  EXPECT_EQ(ShortageOf(ERROR_TOO_MANY_OPEN_FILES), Shortage::kDescriptors);
  EXPECT_EQ(ShortageOf(ERROR_NOT_ENOUGH_MEMORY), Shortage::kMemory);
  EXPECT_EQ(ShortageOf(ERROR_OUTOFMEMORY), Shortage::kMemory);
  for (const int code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED}) {
    EXPECT_EQ(ShortageOf(code), Shortage::kNone) << code;
  }
  EXPECT_TRUE(IsBrokenPipe(ERROR_BROKEN_PIPE));
  EXPECT_TRUE(IsBrokenPipe(ERROR_NO_DATA));
  EXPECT_TRUE(IsBrokenPipe(ERROR_PIPE_NOT_CONNECTED));
  EXPECT_FALSE(IsBrokenPipe(ERROR_DISK_FULL));
}

TEST(WindowsFailureInfoTest, ProgramNameIsTheExecutableFileName) {
  std::array<char, 256> buffer{};
  // Taken from the running module's path, so renaming the test binary breaks this.
  EXPECT_EQ(ProgramName(buffer), "tokensurvey_unit_tests.exe");
  // A short buffer cuts the name at its end and gets no terminating zero.
  std::array<char, 5> small{};
  EXPECT_EQ(ProgramName(small), "token");
}

TEST(WindowsFailureInfoTest, CodeOffsetCountsFromTheImageStart) {
  const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  // The DOS header's e_lfanew leads to the NT headers, whose SizeOfImage bounds the offsets of
  // code in this image.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  const std::uint32_t size = nt->OptionalHeader.SizeOfImage;

  EXPECT_EQ(CodeOffset(image), 0U);
  EXPECT_EQ(CodeOffset(image + 0x1234), 0x1234U);
  const std::uint32_t offset = CodeOffset(reinterpret_cast<const void*>(&ErrorWords));
  EXPECT_GT(offset, 0U);
  EXPECT_LT(offset, size);
}

}  // namespace
}  // namespace tokensurvey
