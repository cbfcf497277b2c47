#include "platform/posix/host_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/file_id.h"
#include "platform/posix/plain_file_system.h"

namespace tokensurvey {
namespace {

// The time of the last write, in nanoseconds.
std::int64_t ModifiedOf(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

ssize_t ReadRetrying(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

int FileChangedError() { return ESTALE; }

std::int64_t ReadBoundOf(int fd, std::int64_t size) {
  if (size > 0) return size;
  return IsMadeOnReading(fd) ? kToItsEnd : 0;
}

PosixSourceFile::~PosixSourceFile() {
  if (fd_ >= 0) close(fd_);
}

Status PosixSourceFile::Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) {
  *bytes_read = 0;
  if (unread_ == 0) return Status::Ok();
  // The first read of a file opened unsized, with the whole block: shorter,
  // it is the file (0 bytes from a FIFO without a writer too, which is
  // empty either way), and the file costs no fstat. A full block or a
  // failure asks fstat what the file is (TellFirstRead), as an open with an
  // fstat would have.
  if (unread_ == kUnsized) {
    const ssize_t n = ReadRetrying(fd_, buffer, capacity);
    if (n >= 0 && static_cast<std::size_t>(n) < capacity) {
      unread_ = 0;
      *bytes_read = static_cast<std::size_t>(n);
      return Status::Ok();
    }
    return TellFirstRead(n, n < 0 ? errno : 0, bytes_read);
  }
  const std::size_t want = unread_ > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                             capacity, static_cast<std::uint64_t>(unread_)))
                                       : capacity;
  const ssize_t n = ReadRetrying(fd_, buffer, want);
  if (n < 0) return Status::Error(errno);
  *bytes_read = static_cast<std::size_t>(n);
  // A file that became shorter since it was opened ends where it ends.
  if (unread_ > 0) unread_ = n == 0 ? 0 : unread_ - n;
  return Status::Ok();
}

// A first read that filled the block or failed (n < 0, with error): a
// device fills the block, a directory fails with EISDIR, a FIFO or terminal
// with EAGAIN. A regular file is then read to the size fstat gives, and its
// failed read fails. Apart from Read, so that the read of a file
// shorter than the block makes no room for an fstat.
Status PosixSourceFile::TellFirstRead(std::int64_t n, int error, std::size_t* bytes_read) {
  struct stat info {};
  if (fstat(fd_, &info) != 0) return Status::Error(errno);
  if (!S_ISREG(info.st_mode) || passed_over_->Is(IdOf(info))) {
    unread_ = 0;  // passed over: read as empty
    return Status::Ok();
  }
  const std::int64_t bound = ReadBoundOf(fd_, static_cast<std::int64_t>(info.st_size));
  if (n < 0) {
    unread_ = bound;
    return Status::Error(error);
  }
  if (bound == kToItsEnd) {
    unread_ = kToItsEnd;
    *bytes_read = static_cast<std::size_t>(n);
    return Status::Ok();
  }
  // Cut short since the read, the file ends where fstat says.
  const std::int64_t kept = std::min<std::int64_t>(n, bound);
  unread_ = bound - kept;
  *bytes_read = static_cast<std::size_t>(kept);
  return Status::Ok();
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
