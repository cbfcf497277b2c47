/*
 * Checks how errno values are worded and classed, the wording by way of the failure report's
 * IoFailureText, and how the program name is cut to its buffer.
 */
#include "platform/failure_info.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>

#include "driver/failure_report.h"

namespace tokensurvey {
namespace {

TEST(PosixFailureInfoTest, FailureTextForErrorNumbers) {
  struct Case {
    int code;
    std::string_view text;
  };
  // The last three have no words of their own, so they exercise the numbered form; 5, 28 and 12
  // are the Linux values.
  const Case cases[] = {
      {ENOENT, "File not found"},
      {ENOTDIR, "Invalid filename"},
      {ENAMETOOLONG, "Invalid filename"},
      {ELOOP, "Invalid filename"},
      {EMFILE, "Too many open files"},
      {ENFILE, "Too many open files"},
      {EACCES, "File access denied"},
      {EPERM, "File access denied"},
      {EIO, "I/O error 5"},
      {ENOSPC, "I/O error 28"},
      {ENOMEM, "I/O error 12"},
  };
  for (const Case& c : cases) {
    FailureTextBuffer buffer;
    EXPECT_EQ(IoFailureText(c.code, buffer), c.text) << c.code;
  }
}

TEST(PosixFailureInfoTest, ShortagesAndBrokenPipes) {
  EXPECT_EQ(ShortageOf(EMFILE), Shortage::kDescriptors);
  EXPECT_EQ(ShortageOf(ENFILE), Shortage::kDescriptors);
  EXPECT_EQ(ShortageOf(ENOMEM), Shortage::kMemory);
  for (const int code : {ENOENT, ENOTDIR, EACCES, EPERM, EIO, ELOOP}) {
    EXPECT_EQ(ShortageOf(code), Shortage::kNone) << code;
  }
  EXPECT_TRUE(IsBrokenPipe(EPIPE));
  EXPECT_FALSE(IsBrokenPipe(ENOSPC));
}

TEST(PosixFailureInfoTest, ProgramNameIsTheExecutableFileNameCutToItsBuffer) {
  std::array<char, 256> buffer{};
  // Holds only while the test executable keeps this file name, since the name is read from the
  // running process.
  EXPECT_EQ(ProgramName(buffer), "tokensurvey_unit_tests");
  std::array<char, 5> small{};
  // Five bytes take exactly "token", with no room kept for a terminator.
  EXPECT_EQ(ProgramName(small), "token");
}

}  // namespace
}  // namespace tokensurvey
