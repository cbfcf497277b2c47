#include <windows.h>

#include "platform/windows/host_files.h"

#include <algorithm>

namespace tokensurvey {
namespace {

// ReadFile takes a DWORD count; blocks stay well below its limit.
constexpr std::size_t kLargestRead = 1U << 30;

}  // namespace

int FileChangedError() { return ERROR_FILE_INVALID; }

WindowsSourceFile::WindowsSourceFile() : handle_(INVALID_HANDLE_VALUE) {}

WindowsSourceFile::~WindowsSourceFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

void WindowsSourceFile::Open(void* handle, std::int64_t unread) {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = handle;
  unread_ = unread;
}

// Raw bytes: no CR LF translation and no stop at byte 26, which the line
// reader deals with itself.
Status WindowsSourceFile::Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) {
  if (unread_ == 0) {  // passed over: the host reads nothing of it
    *bytes_read = 0;
    return Status::Ok();
  }
  DWORD got = 0;
  std::size_t want = std::min(capacity, kLargestRead);
  if (unread_ > 0) {
    want = static_cast<std::size_t>(
        std::min<std::uint64_t>(want, static_cast<std::uint64_t>(unread_)));
  }
  if (!ReadFile(handle_, buffer, static_cast<DWORD>(want), &got, nullptr)) {
    return Status::Error(static_cast<int>(GetLastError()));
  }
  *bytes_read = got;
  // A file that became shorter since it was opened ends where it ends.
  if (unread_ > 0) unread_ = got == 0 ? 0 : unread_ - static_cast<std::int64_t>(got);
  return Status::Ok();
}

// ReadFile at an offset moves the file pointer of a handle opened for plain
// reads; it is put back, so that Read goes on where it was.
Status WindowsSourceFile::ReadAgain(const FileStamp& seen, std::uint64_t offset, char* buffer,
                                    std::size_t size) {
  FileStamp now;
  Status checked = Stamp(&now);
  if (!checked.ok()) return checked;
  if (now != seen) return Status::Error(FileChangedError());
  const HANDLE handle = handle_;
  LARGE_INTEGER here{};
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &here, FILE_CURRENT)) {
    return Status::Error(static_cast<int>(GetLastError()));
  }
  Status status = Status::Ok();
  while (size > 0 && status.ok()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min(size, kLargestRead));
    if (!ReadFile(handle, buffer, want, &got, &at)) {
      // A read at an offset past the end fails with ERROR_HANDLE_EOF where
      // a plain read gives nothing: the file has become shorter.
      const DWORD error = GetLastError();
      status =
          Status::Error(error == ERROR_HANDLE_EOF ? FileChangedError() : static_cast<int>(error));
    } else if (got == 0) {
      status = Status::Error(FileChangedError());  // it has become shorter
    }
    buffer += got;
    size -= got;
    offset += got;
  }
  if (!SetFilePointerEx(handle, here, nullptr, FILE_BEGIN) && status.ok()) {
    status = Status::Error(static_cast<int>(GetLastError()));
  }
  if (!status.ok()) return status;
  checked = Stamp(&now);
  if (!checked.ok()) return checked;
  return now == seen ? Status::Ok() : Status::Error(FileChangedError());
}

Status WindowsSourceFile::Stamp(FileStamp* stamp) {
  const HANDLE handle = handle_;
  *stamp = FileStamp{};
  if (GetFileType(handle) != FILE_TYPE_DISK) return Status::Ok();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    return Status::Error(static_cast<int>(GetLastError()));
  }
  stamp->size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp->modified = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  return Status::Ok();
}

Status WindowsSourceFile::Close() {
  const HANDLE handle = handle_;
  if (handle == INVALID_HANDLE_VALUE) return Status::Ok();  // passed over: nothing was opened
  handle_ = INVALID_HANDLE_VALUE;
  if (!CloseHandle(handle)) return Status::Error(static_cast<int>(GetLastError()));
  return Status::Ok();
}

}  // namespace tokensurvey
