#include "platform/failure_info.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tokensurvey {

std::string ErrorText(int code) {
  switch (code) {
    case ENOENT:
      return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(code);
  }
}

std::string ProgramName() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0) return "tokensurvey";
  const std::string full(path, static_cast<std::size_t>(n));
  return full.substr(full.rfind('/') + 1);
}

std::uint32_t CodeOffset(const void* code) {
  Dl_info info{};
  if (dladdr(code, &info) == 0 || info.dli_fbase == nullptr) return 0;
  const auto start = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(code) - start);
}

}  // namespace tokensurvey
