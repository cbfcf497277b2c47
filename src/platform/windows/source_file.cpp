#include "platform/source_file.h"

#include <algorithm>

#include "platform/windows/host_path.h"

namespace tokensurvey {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// ReadFile takes a DWORD count; blocks stay well below its limit.
constexpr std::size_t kLargestRead = 1U << 30;

}  // namespace

SourceFile::~SourceFile() {
  if (AsHandle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(AsHandle(handle_));
}

Status SourceFile::Open(const std::string& host_path) {
  Win32Path path;
  const Status status = PrepareHostPath(host_path, 0, &path);
  if (!status.ok()) return status;
  const HANDLE handle = OpenHostPath(path, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
  if (handle == INVALID_HANDLE_VALUE) return Status::Error(static_cast<int>(GetLastError()));
  // A name such as "con.h" can still reach a device, whose reads could wait
  // for ever; only files on disk are read.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return Status::Error(ERROR_INVALID_NAME);
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return Status::Ok();
}

// Raw bytes: no CR LF translation and no stop at byte 26, which the line
// reader deals with itself.
Status SourceFile::Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) {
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
  handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  if (!CloseHandle(handle)) return Status::Error(static_cast<int>(GetLastError()));
  return Status::Ok();
}

}  // namespace tokensurvey
