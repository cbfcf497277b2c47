#include "platform/posix/host_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tokensurvey {
namespace {

#ifdef O_PATH
constexpr int kSearchOnly = O_PATH;
#else
constexpr int kSearchOnly = O_RDONLY;
#endif

// Closes a directory descriptor taken on the way, keeping errno intact.
void CloseStep(int fd) {
  if (fd == AT_FDCWD) return;
  const int saved = errno;
  close(fd);
  errno = saved;
}

}  // namespace

int OpenHostPath(const std::string& path, int flags) {
  flags |= O_CLOEXEC;
  if (path.size() < PATH_MAX) return open(path.c_str(), flags);

  // Too long for one call: open it piece by piece, each piece a run of whole
  // components short enough for the kernel, relative to the piece before.
  int dir = AT_FDCWD;
  std::size_t start = 0;
  if (path[0] == '/') {
    dir = open("/", kSearchOnly | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    start = 1;
  }
  while (path.size() - start >= PATH_MAX) {
    const std::size_t cut = path.rfind('/', start + PATH_MAX - 1);
    if (cut == std::string::npos || cut <= start) {
      CloseStep(dir);
      errno = ENAMETOOLONG;
      return -1;
    }
    const std::string piece = path.substr(start, cut - start);
    const int next = openat(dir, piece.c_str(), kSearchOnly | O_DIRECTORY | O_CLOEXEC);
    CloseStep(dir);
    if (next < 0) return -1;
    dir = next;
    start = cut + 1;
  }
  const int fd = openat(dir, path.c_str() + start, flags);
  CloseStep(dir);
  return fd;
}

}  // namespace tokensurvey
