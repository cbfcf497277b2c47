#include <windows.h>

#include <algorithm>

#include "platform/output_channel.h"
#include "platform/windows/file_id.h"

namespace tokensurvey {
namespace {

// A console takes a write of limited size on older systems; files and pipes
// take a whole block at once.
constexpr std::size_t kLargestConsoleWrite = 16 * 1024;
constexpr std::size_t kLargestWrite = 1U << 30;

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A process started without the stream has no handle at all.
bool IsOpen(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// GetFileType says FILE_TYPE_CHAR for the NUL device and serial ports too;
// only a console also has a console mode.
bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

StandardStream::StandardStream(StandardStreamKind kind)
    : handle_(reinterpret_cast<std::intptr_t>(GetStdHandle(
          kind == StandardStreamKind::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE))) {
  console_ = IsOpen(AsHandle(handle_)) && IsConsoleHandle(AsHandle(handle_));
}

// WriteFile passes the bytes through unchanged: there is no text mode to turn
// LF into CR LF.
Status StandardStream::Write(std::string_view bytes) {
  const HANDLE handle = AsHandle(handle_);
  if (!IsOpen(handle)) return Status::Error(ERROR_INVALID_HANDLE);
  const std::size_t largest = console_ ? kLargestConsoleWrite : kLargestWrite;
  while (!bytes.empty()) {
    const auto want = static_cast<DWORD>(std::min(bytes.size(), largest));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), want, &written, nullptr)) {
      return Status::Error(static_cast<int>(GetLastError()));
    }
    // A write that takes nothing would take nothing the next time too.
    if (written == 0) return Status::Error(ERROR_WRITE_FAULT);
    bytes.remove_prefix(written);
  }
  return Status::Ok();
}

bool StandardStream::IdentifyFile(FileId* id) const {
  const HANDLE handle = AsHandle(handle_);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!IsOpen(handle) || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info)) {
    return false;
  }
  *id = IdOf(info);
  return true;
}

}  // namespace tokensurvey
