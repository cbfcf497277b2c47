#include "platform/posix/host_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tokensurvey {
namespace {

// The time of the last write, in nanoseconds.
std::int64_t ModifiedOf(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace

int FileChangedError() { return ESTALE; }

PosixSourceFile::~PosixSourceFile() {
  if (fd_ >= 0) close(fd_);
}

Status PosixSourceFile::Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) {
  if (unread_ == 0) {
    *bytes_read = 0;
    return Status::Ok();
  }
  const std::size_t want = unread_ > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                             capacity, static_cast<std::uint64_t>(unread_)))
                                       : capacity;
  for (;;) {
    const ssize_t n = read(fd_, buffer, want);
    if (n >= 0) {
      *bytes_read = static_cast<std::size_t>(n);
      // A file that became shorter since it was opened ends where it ends.
      if (unread_ > 0) unread_ = n == 0 ? 0 : unread_ - n;
      return Status::Ok();
    }
    if (errno != EINTR) return Status::Error(errno);
  }
}

Status PosixSourceFile::Stamp(FileStamp* stamp) {
  struct stat info {};
  if (fstat(fd_, &info) != 0) return Status::Error(errno);
  stamp->size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  stamp->modified = ModifiedOf(info);
  return Status::Ok();
}

Status PosixSourceFile::ReadAgain(const FileStamp& seen, std::uint64_t offset, char* buffer,
                                  std::size_t size) {
  FileStamp now;
  Status status = Stamp(&now);
  if (!status.ok()) return status;
  if (now != seen) return Status::Error(FileChangedError());
  while (size > 0) {
    const ssize_t n = pread(fd_, buffer, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::Error(errno);
    if (n == 0) return Status::Error(FileChangedError());  // it has become shorter
    buffer += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  status = Stamp(&now);
  if (!status.ok()) return status;
  return now == seen ? Status::Ok() : Status::Error(FileChangedError());
}

Status PosixSourceFile::Close() {
  if (fd_ < 0) return Status::Ok();  // passed over: nothing was opened
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) return Status::Error(errno);
  return Status::Ok();
}

}  // namespace tokensurvey
