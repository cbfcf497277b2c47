#include "platform/failure_info.h"

#include <windows.h>

#include "platform/failure_words.h"

namespace tokensurvey {

// Windows' own error numbers, GetLastError()'s.
std::string_view ErrorWords(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFoundWords;
    case ERROR_PATH_NOT_FOUND:
      return kInvalidFilenameWords;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFilesWords;
    case ERROR_ACCESS_DENIED:
      return kFileAccessDeniedWords;
    default:
      return {};
  }
}

std::string_view ProgramName(std::span<char> buffer) {
  constexpr std::string_view kFallback = "tokensurvey.exe";
  // The longest path Windows has; a path cut short would lose its file name.
  char path[32768];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string_view name = kFallback;
  if (length > 0 && length < sizeof path) {
    name = std::string_view(path, length);
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  }
  return CopyProgramName(name, buffer);
}

std::uint32_t CodeOffset(const void* code) {
  const auto start = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(code) - start);
}

Shortage ShortageOf(int code) {
  switch (code) {
    case ERROR_TOO_MANY_OPEN_FILES:
      return Shortage::kDescriptors;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return Shortage::kMemory;
    default:
      return Shortage::kNone;
  }
}

// A write to a pipe whose reader has closed it fails with ERROR_NO_DATA,
// or, under Wine, ERROR_PIPE_NOT_CONNECTED; one whose reader has gone
// altogether with ERROR_BROKEN_PIPE.
bool IsBrokenPipe(int code) {
  return code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace tokensurvey
