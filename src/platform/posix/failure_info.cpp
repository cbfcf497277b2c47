/*
 * Turns errno values into the report's words and shortage classes, and asks the kernel and the
 * dynamic loader about the running program; the functions share no state.
 */
#include "platform/failure_info.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/failure_words.h"

namespace tokensurvey {

std::string_view ErrorWords(int code) {
  switch (code) {
    case ENOENT:
      return kFileNotFoundWords;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kInvalidFilenameWords;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFilesWords;
    case EACCES:
    case EPERM:
      return kFileAccessDeniedWords;
    default:
      return {};
  }
}

std::string_view ProgramName(std::span<char> buffer) {
  constexpr std::string_view kFallback = "tokensurvey";
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  std::string_view name = kFallback;
  if (n > 0) {
    // readlink writes no terminating zero, so the length must come from n. For "/usr/bin/survey"
    // the last slash is at 8, and dropping 9 characters leaves "survey".
    name = std::string_view(path, static_cast<std::size_t>(n));
    name.remove_prefix(name.rfind('/') + 1);  // npos + 1 is 0: no directory
  }
  // name may point into path, which ends with this call, so the characters must be copied out
  // before returning.
  return CopyProgramName(name, buffer);
}

std::uint32_t CodeOffset(const void* code) {
  Dl_info info{};
  // An address in no loaded image gives 0.
  if (dladdr(code, &info) == 0 || info.dli_fbase == nullptr) return 0;
  const auto start = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  // An image loaded at 0x400000 with code at 0x401234 gives 0x1234, wherever the next run loads
  // it.
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(code) - start);
}

Shortage ShortageOf(int code) {
  switch (code) {
    case EMFILE:
    case ENFILE:
      // OpenAhead relies on this to stop its window growing instead of counting the file as taken.
      return Shortage::kDescriptors;
    case ENOMEM:
      return Shortage::kMemory;
    default:
      return Shortage::kNone;
  }
}

bool IsBrokenPipe(int code) { return code == EPIPE; }

}  // namespace tokensurvey
