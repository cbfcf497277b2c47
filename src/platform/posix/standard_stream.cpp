#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_channel.h"
#include "platform/posix/file_id.h"

namespace tokensurvey {
namespace {

// A stream may have been left non-blocking by whoever made it: a full pipe
// or terminal then refuses a write with EAGAIN although its reader is still
// there. Wait for room as a blocking write would. A reader that has gone
// makes the next write fail for real.
bool WaitUntilWritable(int fd) {
  pollfd stream{fd, POLLOUT, 0};
  for (;;) {
    if (poll(&stream, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

StandardStream::StandardStream(StandardStreamKind kind)
    : handle_(kind == StandardStreamKind::kOutput ? STDOUT_FILENO : STDERR_FILENO) {
  console_ = isatty(static_cast<int>(handle_)) != 0;
}

Status StandardStream::Write(std::string_view bytes) {
  const int fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilWritable(fd)) continue;
      return Status::Error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Status::Ok();
}

bool StandardStream::IdentifyFile(FileId* id) const {
  struct stat info {};
  if (fstat(static_cast<int>(handle_), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *id = IdOf(info);
  return true;
}

}  // namespace tokensurvey
