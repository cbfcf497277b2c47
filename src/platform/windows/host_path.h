// Hands a host path to Win32. The A functions take a path of at most
// MAX_PATH - 1 bytes, counted once it is made absolute; a longer one goes to
// the W functions as "\\?\" and the absolute path, so every depth of tree
// opens. Everything else in the tool only ever sees the path's bytes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "platform/status.h"

namespace tokensurvey {

struct Win32Path {
  bool wide = false;       // which of the two forms below to use
  std::string narrow;      // the path as given, for the A functions
  std::wstring long_form;  // "\\?\" and the absolute path, for the W functions
};

// Prepares path for a call that appends `extra` more bytes to it (the "\*" of
// a directory search).
Status PrepareHostPath(const std::string& path, std::size_t extra, Win32Path* prepared);

// CreateFileA or CreateFileW as the path's form needs, sharing the file with
// every other reader and writer. On failure GetLastError() says why.
HANDLE OpenHostPath(const Win32Path& path, DWORD access, DWORD flags);

// A name from a W function in the bytes the A functions would have given.
std::string NarrowName(const wchar_t* name);

}  // namespace tokensurvey
