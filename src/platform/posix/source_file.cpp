#include "platform/source_file.h"

#include <unistd.h>

#include <cerrno>

namespace tokensurvey {

SourceFile::~SourceFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

Status SourceFile::Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) {
  for (;;) {
    const ssize_t n = read(static_cast<int>(handle_), buffer, capacity);
    if (n >= 0) {
      *bytes_read = static_cast<std::size_t>(n);
      return Status::Ok();
    }
    if (errno != EINTR) return Status::Error(errno);
  }
}

Status SourceFile::Close() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (close(fd) != 0 && errno != EINTR) return Status::Error(errno);
  return Status::Ok();
}

}  // namespace tokensurvey
