// Handles with an owner: closed when the owner goes, on every path out,
// failures and exceptions included.
#pragma once

#include <windows.h>

#include <memory>

namespace tokensurvey {

// CreateFile's handles, which are INVALID_HANDLE_VALUE when there is none.
struct HandleCloser {
  using pointer = HANDLE;
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// FindFirstFile's searches, ended by FindClose.
struct FindCloser {
  using pointer = HANDLE;
  void operator()(HANDLE search) const {
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
  }
};
using UniqueFind = std::unique_ptr<void, FindCloser>;

}  // namespace tokensurvey
