#include "platform/source_file.h"

#include <windows.h>

#include <algorithm>

namespace tokensurvey {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// ReadFile takes a DWORD count; blocks stay well below its limit.
constexpr std::size_t kLargestRead = 1U << 30;

}  // namespace

SourceFile::~SourceFile() {
  if (AsHandle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(AsHandle(handle_));
}

// Raw bytes: no CR LF translation and no stop at byte 26, which the line
// reader deals with itself.
Status SourceFile::Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) {
  if (unread_ == 0) {  // passed over: the host reads nothing of it
    *bytes_read = 0;
    return Status::Ok();
  }
  DWORD got = 0;
  const auto want = static_cast<DWORD>(std::min(capacity, kLargestRead));
  if (!ReadFile(AsHandle(handle_), buffer, want, &got, nullptr)) {
    return Status::Error(static_cast<int>(GetLastError()));
  }
  *bytes_read = got;
  return Status::Ok();
}

Status SourceFile::Close() {
  const HANDLE handle = AsHandle(handle_);
  if (handle == INVALID_HANDLE_VALUE) return Status::Ok();  // passed over: nothing was opened
  handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  if (!CloseHandle(handle)) return Status::Error(static_cast<int>(GetLastError()));
  return Status::Ok();
}

}  // namespace tokensurvey
