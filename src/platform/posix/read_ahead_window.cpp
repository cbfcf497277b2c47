#include "platform/posix/read_ahead_window.h"

#include <fcntl.h>
#include <sys/uio.h>

#include <cerrno>
#include <utility>

namespace tokensurvey {
namespace {

// Whether the start of the file is in the page cache, found by a read of
// one byte that must not wait. An empty file, or a FIFO that took a listed
// file's place, says nothing.
Residence HostResidenceOf(int fd) {
#ifdef RWF_NOWAIT
  char byte = 0;
  iovec room{&byte, 1};
  const ssize_t n = preadv2(fd, &room, 1, 0, RWF_NOWAIT);
  if (n > 0) return Residence::kInMemory;
  if (n == 0) return Residence::kUnknown;
  if (errno == EAGAIN) return Residence::kOnDisk;
  if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return Residence::kCannotTell;
  return Residence::kUnknown;
#else
  (void)fd;
  return Residence::kCannotTell;
#endif
}

// The kernel starts reading the whole file and returns at once.
void HostAnnounce(int fd) {
#ifdef POSIX_FADV_WILLNEED
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
#else
  (void)fd;
#endif
}

}  // namespace

ResidenceProbe HostResidenceProbe() { return {HostResidenceOf, HostAnnounce}; }

void ReadAheadWindow::Add(std::string_view path, UniqueFd fd) {
  if (fd.valid()) {
    Sample(fd.get());
    if (announcing_) probe_.announce(fd.get());
  }
  At(count_) = {path, std::move(fd)};
  ++count_;
}

bool ReadAheadWindow::Take(std::string_view path, UniqueFd* fd) {
  if (count_ == 0) return false;
  if (At(0).path != path) {
    while (count_ > 0) PopFront();
    return false;
  }
  *fd = std::move(At(0).fd);
  PopFront();
  return true;
}

void ReadAheadWindow::PopFront() {
  ring_[first_].fd.Reset();
  first_ = (first_ + 1) % ring_.size();
  --count_;
}

// Samples a file just opened ahead, and starts or stops announcing files by
// what it finds. Once the tree turns out to be on disk, the files already
// in the window are announced too.
void ReadAheadWindow::Sample(int fd) {
  if (!sampling_ || opened_++ % kSampleEvery != 0) return;
  switch (probe_.residence_of(fd)) {
    case Residence::kInMemory:
      announcing_ = false;
      return;
    case Residence::kOnDisk:
      if (announcing_) return;
      announcing_ = true;
      for (std::size_t i = 0; i < count_; ++i) {
        if (At(i).fd.valid()) probe_.announce(At(i).fd.get());
      }
      return;
    case Residence::kCannotTell:
      sampling_ = false;
      announcing_ = true;
      return;
    case Residence::kUnknown:
      return;
  }
}

}  // namespace tokensurvey
