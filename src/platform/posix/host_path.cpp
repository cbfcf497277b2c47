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

// A directory on the last long path opened, held open.
struct HeldDirectory {
  std::size_t length;  // how many bytes of the path lead to it
  int fd;
};

// The directories of the last long path opened, from the top down: one at
// the end of each run of components short enough for one system call, and
// the directory itself when a directory was opened. A walk opens its
// directories depth first, so the next long path mostly shares this one;
// it is then opened by a step or two from the deepest held directory it
// passes through, instead of resolving every component from the start
// again, which would make a deep walk quadratic in its depth. A handful of
// descriptors, however deep the tree. Paths shorter than PATH_MAX never come
// here, so ordinary trees are opened exactly as named.
struct HeldPath {
  std::string path;
  std::vector<HeldDirectory> held;  // by ascending length
};

// The POSIX layer's only state, and invisible behind OpenHostPath: the
// interfaces of the layer take one path per call.
HeldPath& LastLongPath() {
  static HeldPath last;
  return last;
}

// Closes a descriptor, keeping errno intact.
void CloseKeepingErrno(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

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
std::size_t CountHeldOnTheWay(const HeldPath& last, std::string_view directory) {
  const std::size_t shared = SharedPrefix(last.path, directory);
  std::size_t count = 0;
  while (count < last.held.size()) {
    const std::size_t length = last.held[count].length;
    if (length > shared || (length < directory.size() && directory[length] != '/')) break;
    ++count;
  }
  // Had the deepest of them been removed, the path would be resolved afresh.
  if (count > 0 && !StillExists(last.held[count - 1].fd)) return 0;
  return count;
}

void ReleaseHeldFrom(HeldPath& last, std::size_t count) {
  for (std::size_t i = count; i < last.held.size(); ++i) CloseKeepingErrno(last.held[i].fd);
  last.held.resize(count);
}

// Holds fd as the directory at length bytes of the path. A held directory
// that the one before it reaches within a single call is no longer needed
// once this one is held, which keeps them PATH_MAX bytes apart or more.
void Hold(HeldPath& last, std::size_t length, int fd) {
  while (last.held.size() >= 2 && length - last.held[last.held.size() - 2].length < PATH_MAX) {
    CloseKeepingErrno(last.held.back().fd);
    last.held.pop_back();
  }
  last.held.push_back({length, fd});
}

// A search-only descriptor for directory, which is held: the caller must not
// close it. Returns -1 with errno when a component cannot be opened.
int HoldDirectory(std::string_view directory) {
  HeldPath& last = LastLongPath();
  const std::size_t keep = CountHeldOnTheWay(last, directory);
  ReleaseHeldFrom(last, keep);
  last.path.assign(directory);

  int from = AT_FDCWD;
  std::size_t start = 0;
  if (keep > 0) {
    from = last.held.back().fd;
    start = last.held.back().length;
    if (start == directory.size()) return from;
    ++start;  // past the "/"
  } else if (directory[0] == '/') {
    from = open("/", kSearchOnly | O_DIRECTORY | O_CLOEXEC);
    if (from < 0) return -1;
    Hold(last, 0, from);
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
    const int next = openat(from, piece.c_str(), kSearchOnly | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) return -1;
    Hold(last, end, next);
    from = next;
    start = end + 1;
  }
  return from;
}

}  // namespace

int OpenHostPath(const std::string& path, int flags) {
  flags |= O_CLOEXEC;
  if (path.size() < PATH_MAX) return open(path.c_str(), flags);

  // Too long for one call: open the directory it lies in piece by piece,
  // each piece a run of whole components short enough for the kernel, then
  // the last component from there.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int directory = HoldDirectory(std::string_view(path).substr(0, slash));
  if (directory < 0) return -1;
  const char* name = slash + 1 == path.size() ? "." : path.c_str() + slash + 1;
  const int fd = openat(directory, name, flags);
  if (fd >= 0 && (flags & O_DIRECTORY) != 0) {
    // The walk's next directory is most likely inside this one.
    const int held = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (held >= 0) {
      HeldPath& last = LastLongPath();
      last.path = path;
      Hold(last, path.size(), held);
    }
  }
  return fd;
}

}  // namespace tokensurvey
