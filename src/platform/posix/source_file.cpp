/*
 * Reads one open descriptor in two ways. Read moves the descriptor's own position and counts down
 * unread_, while ReadAt uses pread and touches neither, so the two can be mixed. Both retry after
 * EINTR and return other failures as errno values.
 */
#include "platform/source_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tokensurvey {

SourceFile::~SourceFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

Status SourceFile::Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) {
  // With 100 bytes unread, reads of 60 and 40 bring this to 0, and the next call ends here without
  // a system call.
  if (unread_ == 0) {
    *bytes_read = 0;
    return Status::Ok();
  }
  for (;;) {
    const ssize_t n = read(static_cast<int>(handle_), buffer, capacity);
    if (n >= 0) {
      *bytes_read = static_cast<std::size_t>(n);
      // A file that grew since it was opened is read to its new end.
      if (unread_ > 0) unread_ = n <= unread_ ? unread_ - n : -1;
      return Status::Ok();
    }
    if (errno != EINTR) return Status::Error(errno);
  }
}

Status SourceFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  while (size > 0) {
    const ssize_t n = pread(static_cast<int>(handle_), buffer, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::Error(errno);
    if (n == 0) return Status::Error(EIO);  // the file has become shorter
    buffer += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return Status::Ok();
}

Status SourceFile::RereadableSize(std::uint64_t* size) {
  struct stat info {};
  if (fstat(static_cast<int>(handle_), &info) != 0) return Status::Error(errno);
  *size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  return Status::Ok();
}

Status SourceFile::Close() {
  if (handle_ < 0) return Status::Ok();  // passed over: nothing was opened
  const int fd = static_cast<int>(handle_);
  // Cleared before close, whatever close returns, so that the destructor cannot close a number
  // that may already belong to another file.
  handle_ = -1;
  if (close(fd) != 0 && errno != EINTR) return Status::Error(errno);
  return Status::Ok();
}

}  // namespace tokensurvey
