#include "platform/source_file.h"

#include <unistd.h>

#include <cerrno>

namespace tokensurvey {

SourceFile::~SourceFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

Status SourceFile::Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) {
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

Status SourceFile::Close() {
  if (handle_ < 0) return Status::Ok();  // passed over: nothing was opened
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (close(fd) != 0 && errno != EINTR) return Status::Error(errno);
  return Status::Ok();
}

}  // namespace tokensurvey
