#include "platform/posix/host_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <string>

namespace tokensurvey {
namespace {

#ifdef O_PATH
constexpr int kSearchOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kSearchOnly = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Opens path from the directory from one name at a time: each call
// resolves one name, and the links it is, afresh.
UniqueFd OpenNameByName(int from, std::string_view path, int flags) {
  UniqueFd here;
  std::size_t start = 0;
  while (start < path.size() && path[start] == '/') ++start;
  for (;;) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::size_t next = end;
    while (next < path.size() && path[next] == '/') ++next;
    const bool last = next == path.size();
    const std::string name(path.substr(start, end - start));
    const int at = here.valid() ? here.get() : from;
    UniqueFd opened(openat(at, name.empty() ? "." : name.c_str(), last ? flags : kSearchOnly));
    if (!opened.valid() || last) return opened;
    here = std::move(opened);
    start = next;
  }
}

// relative is shorter than PATH_MAX: terminated in a buffer on the stack,
// as a directory of the pass is opened by its path at each new directory.
UniqueFd OpenShort(int from, std::string_view relative, int flags) {
  std::array<char, PATH_MAX> whole;
  relative.copy(whole.data(), relative.size());
  whole[relative.size()] = '\0';
  UniqueFd fd(openat(from, whole.data(), flags));
  if (fd.valid() || errno != ELOOP) return fd;
  return OpenNameByName(from, relative, flags);
}

}  // namespace

UniqueFd OpenRelative(int from, std::string_view relative, int flags) {
  flags |= O_CLOEXEC;
  UniqueFd here;
  std::size_t start = 0;
  for (;;) {
    const int at = here.valid() ? here.get() : from;
    const std::string_view rest = relative.substr(start);
    if (rest.size() < PATH_MAX) return OpenShort(at, rest, flags);
    const std::size_t end = relative.rfind('/', start + PATH_MAX - 1);
    if (end == std::string_view::npos || end <= start) {
      errno = ENAMETOOLONG;
      return {};
    }
    UniqueFd next = OpenShort(at, relative.substr(start, end - start), kSearchOnly);
    if (!next.valid()) return {};
    here = std::move(next);
    start = end + 1;
  }
}

UniqueFd OpenHostPath(std::string_view path, int flags) {
  if (path.empty() || path[0] != '/') return OpenRelative(AT_FDCWD, path, flags);
  const UniqueFd root(open("/", kSearchOnly));
  if (!root.valid()) return {};
  return OpenRelative(root.get(), path.substr(1), flags);
}

}  // namespace tokensurvey
