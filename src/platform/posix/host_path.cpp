#include "platform/posix/host_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

namespace tokensurvey {
namespace {

#ifdef O_PATH
constexpr int kSearchOnly = O_PATH;
#else
constexpr int kSearchOnly = O_RDONLY;
#endif

// A held directory removed meanwhile would make every step from it fail.
bool StillExists(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && info.st_nlink > 0;
}

std::size_t SharedPrefix(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t n = 0;
  // Block by block first: the paths mostly agree for thousands of bytes.
  while (n + 64 <= common && std::memcmp(a.data() + n, b.data() + n, 64) == 0) n += 64;
  while (n < common && a[n] == b[n]) ++n;
  return n;
}

// How many of the held directories lie on the way to directory.
std::size_t CountHeldOnTheWay(const LongPathCache& last, std::string_view directory) {
  const std::size_t shared = SharedPrefix(last.path, directory);
  std::size_t count = 0;
  while (count < last.held.size()) {
    const std::size_t length = last.held[count].length;
    if (length > shared || (length < directory.size() && directory[length] != '/')) break;
    ++count;
  }
  // Had the deepest of them been removed, the path would be resolved afresh.
  if (count > 0 && !StillExists(last.held[count - 1].fd.get())) return 0;
  return count;
}

void ReleaseHeldFrom(LongPathCache& last, std::size_t count) {
  last.held.erase(last.held.begin() + static_cast<std::ptrdiff_t>(count), last.held.end());
}

// Holds fd as the directory at length bytes of the path. A held directory
// that the one before it reaches within a single call is no longer needed
// once this one is held, which keeps them PATH_MAX bytes apart or more.
// The held directory is returned, still owned by last.
int Hold(LongPathCache& last, std::size_t length, UniqueFd fd) {
  while (last.held.size() >= 2 && length - last.held[last.held.size() - 2].length < PATH_MAX) {
    last.held.pop_back();
  }
  last.held.push_back({length, std::move(fd)});
  return last.held.back().fd.get();
}

// A search-only descriptor for directory, which is held: the caller must not
// close it. Returns -1 with errno when a component cannot be opened.
int HoldDirectory(LongPathCache& last, std::string_view directory) {
  const std::size_t keep = CountHeldOnTheWay(last, directory);
  ReleaseHeldFrom(last, keep);
  last.path.assign(directory);

  int from = AT_FDCWD;
  std::size_t start = 0;
  if (keep > 0) {
    from = last.held.back().fd.get();
    start = last.held.back().length;
    if (start == directory.size()) return from;
    ++start;  // past the "/"
  } else if (directory[0] == '/') {
    UniqueFd root(open("/", kSearchOnly | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return -1;
    from = Hold(last, 0, std::move(root));
    start = 1;
  }
  while (start < directory.size()) {
    std::size_t end = directory.size();
    if (end - start >= PATH_MAX) {
      end = directory.rfind('/', start + PATH_MAX - 1);
      if (end == std::string_view::npos || end <= start) {
        errno = ENAMETOOLONG;
        return -1;
      }
    }
    const std::string piece(directory.substr(start, end - start));
    UniqueFd next(openat(from, piece.c_str(), kSearchOnly | O_DIRECTORY | O_CLOEXEC));
    if (!next.valid()) return -1;
    from = Hold(last, end, std::move(next));
    start = end + 1;
  }
  return from;
}

// Opens path from the directory from one name at a time: each call
// resolves one name, and the links it is, afresh. Two descriptors at most.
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
    UniqueFd opened(openat(at, name.empty() ? "." : name.c_str(),
                           last ? flags : (kSearchOnly | O_DIRECTORY | O_CLOEXEC)));
    if (!opened.valid() || last) return opened;
    here = std::move(opened);
    start = next;
  }
}

UniqueFd OpenWhole(LongPathCache& cache, const std::string& path, int flags);

}  // namespace

UniqueFd OpenHostPath(LongPathCache& cache, const std::string& path, int flags) {
  flags |= O_CLOEXEC;
  UniqueFd fd = OpenWhole(cache, path, flags);
  if (fd.valid() || errno != ELOOP || path.empty()) return fd;
  if (path[0] != '/') return OpenNameByName(AT_FDCWD, path, flags);
  const UniqueFd root(open("/", kSearchOnly | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return {};
  return OpenNameByName(root.get(), path, flags);
}

UniqueFd OpenRelative(int from, std::string_view relative, int flags) {
  flags |= O_CLOEXEC;
  if (relative.size() < PATH_MAX) {
    const std::string whole(relative);
    UniqueFd fd(openat(from, whole.c_str(), flags));
    if (fd.valid() || errno != ELOOP) return fd;
  }
  return OpenNameByName(from, relative, flags);
}

namespace {

UniqueFd OpenWhole(LongPathCache& cache, const std::string& path, int flags) {
  if (path.size() < PATH_MAX) return UniqueFd(open(path.c_str(), flags));

  // Too long for one call: open the directory it lies in piece by piece,
  // each piece a run of whole components short enough for the kernel, then
  // the last component from there.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    errno = ENAMETOOLONG;
    return {};
  }
  const int directory = HoldDirectory(cache, std::string_view(path).substr(0, slash));
  if (directory < 0) return {};
  const char* name = slash + 1 == path.size() ? "." : path.c_str() + slash + 1;
  UniqueFd fd(openat(directory, name, flags));
  if (fd.valid() && (flags & O_DIRECTORY) != 0) {
    // The walk's next directory is most likely inside this one.
    UniqueFd held(fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (held.valid()) {
      cache.path = path;
      Hold(cache, path.size(), std::move(held));
    }
  }
  return fd;
}

}  // namespace

}  // namespace tokensurvey
