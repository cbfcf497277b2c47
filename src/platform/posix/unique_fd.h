// A file descriptor with an owner: closed when the owner goes, on every path
// out, failures and exceptions included.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tokensurvey {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Gives the descriptor up without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Closes the descriptor held, if any, leaving errno as it was: the
  // failure being reported matters, not the close that follows it.
  void Reset(int fd = -1) {
    if (fd_ >= 0) {
      const int saved = errno;
      close(fd_);
      errno = saved;
    }
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A directory stream with an owner; closing it closes its descriptor too.
struct DirCloser {
  void operator()(DIR* dir) const {
    const int saved = errno;
    closedir(dir);
    errno = saved;
  }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

}  // namespace tokensurvey
