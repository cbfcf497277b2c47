// What both hosts' failure_info.cpp write alike: the words for the errors
// the failure report names, each host mapping its own error numbers onto
// them, and the program's name as it goes into the report's buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

namespace tokensurvey {

inline constexpr std::string_view kFileNotFoundWords = "File not found";
inline constexpr std::string_view kInvalidFilenameWords = "Invalid filename";
inline constexpr std::string_view kTooManyOpenFilesWords = "Too many open files";
inline constexpr std::string_view kFileAccessDeniedWords = "File access denied";

// name written into buffer, cut short if it does not fit.
inline std::string_view CopyProgramName(std::string_view name, std::span<char> buffer) {
  const std::size_t size = std::min(name.size(), buffer.size());
  std::copy_n(name.data(), size, buffer.data());
  return {buffer.data(), size};
}

}  // namespace tokensurvey
