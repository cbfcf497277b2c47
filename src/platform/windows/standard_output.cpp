#include <windows.h>

#include <algorithm>

#include "platform/output_channel.h"

namespace tokensurvey {
namespace {

// A console takes a write of limited size on older systems; files and pipes
// take a whole block at once.
constexpr std::size_t kLargestConsoleWrite = 16 * 1024;
constexpr std::size_t kLargestWrite = 1U << 30;

// GetFileType says FILE_TYPE_CHAR for the NUL device and serial ports too;
// only a console also has a console mode.
bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

// WriteFile passes the bytes through unchanged: there is no text mode to turn
// LF into CR LF.
class StandardOutput final : public OutputChannel {
 public:
  StandardOutput() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    console_ = IsOpen() && IsConsoleHandle(handle_);
  }

  bool IsConsole() const override { return console_; }

  Status Write(std::string_view bytes) override {
    if (!IsOpen()) return Status::Error(ERROR_INVALID_HANDLE);
    const std::size_t largest = console_ ? kLargestConsoleWrite : kLargestWrite;
    while (!bytes.empty()) {
      const auto want = static_cast<DWORD>(std::min(bytes.size(), largest));
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data(), want, &written, nullptr)) {
        return Status::Error(static_cast<int>(GetLastError()));
      }
      // A write that takes nothing would take nothing the next time too.
      if (written == 0) return Status::Error(ERROR_WRITE_FAULT);
      bytes.remove_prefix(written);
    }
    return Status::Ok();
  }

 private:
  // A process started without standard output has no handle at all.
  bool IsOpen() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  HANDLE handle_;
  bool console_ = false;
};

}  // namespace

std::unique_ptr<OutputChannel> OpenStandardOutput() { return std::make_unique<StandardOutput>(); }

}  // namespace tokensurvey
