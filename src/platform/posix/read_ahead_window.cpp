#include "platform/posix/read_ahead_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include <cerrno>
#include <utility>

#include "platform/posix/file_id.h"

namespace tokensurvey {
namespace {

// Whether the start of the file is in the page cache, found by a read of
// one byte that must not wait. An empty file says nothing. Only regular
// files come here: a byte of a device could be one taken from a stream.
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

bool HostRegularFile(int fd, RegularFile* file) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *file = {true, IdOf(info), static_cast<std::int64_t>(info.st_size)};
  return true;
}

}  // namespace

ResidenceProbe HostResidenceProbe() { return {HostResidenceOf, HostAnnounce, HostRegularFile}; }

// Whether the early file may be read from and announced: asked of the host
// once, and a file that is not regular is let go.
bool ReadAheadWindow::IsRegular(EarlyFile& early) {
  if (!early.fd.valid()) return false;
  if (early.file.known || probe_.regular_file(early.fd.get(), &early.file)) return true;
  early.fd.Reset();
  return false;
}

// Files asked for out of order: those opened ahead are of no use.
void ReadAheadWindow::Clear() {
  for (; count_ > 0; --count_) {
    ring_[first_].fd.Reset();
    first_ = (first_ + 1) % ring_.size();
  }
}

// Decides whether to announce a file just opened ahead. One file in
// kSampleEvery is looked at, whether files are being announced or not: on a
// file on disk the one-byte read that must not wait costs more than
// announcing it (a cold run over the Linux tree that looked at every file
// took a fifth longer). A sample on disk starts the announcing, of the files
// waiting in the window that are on disk too; then every file is announced
// but a sample found in memory, until kSampleEvery samples in a row are
// found in memory. Announcing a file that is in memory costs about a
// microsecond; one on disk read unannounced costs the wait for the disk, so
// the announcing ends slowly.
// A file neither sampled nor announced, as most are on a tree in memory,
// costs the window nothing: no fstat. One that is let go as no regular file
// does not count, so the sample falls on the next one.
void ReadAheadWindow::Consider(EarlyFile& early) {
  if (!sampling_) {
    if (IsRegular(early)) probe_.announce(early.fd.get());
    return;
  }
  if (opened_ % kSampleEvery != 0) {
    if (announcing_ && !IsRegular(early)) return;
    ++opened_;
    if (announcing_) probe_.announce(early.fd.get());
    return;
  }
  if (!IsRegular(early)) return;
  ++opened_;
  const int fd = early.fd.get();
  const Residence residence = probe_.residence_of(fd);
  if (residence == Residence::kCannotTell) {
    sampling_ = false;  // every file is announced from now on
    for (std::size_t i = 0; i < count_; ++i) {
      if (IsRegular(At(i))) probe_.announce(At(i).fd.get());
    }
    probe_.announce(fd);
    return;
  }
  if (residence == Residence::kOnDisk) {
    if (!announcing_) AnnounceWaitingOnDisk();
    announcing_ = true;
    in_memory_in_a_row_ = 0;
    probe_.announce(fd);
    return;
  }
  if (!announcing_) return;
  if (residence == Residence::kInMemory) {
    if (++in_memory_in_a_row_ >= kSampleEvery) announcing_ = false;
    return;
  }
  probe_.announce(fd);  // an empty file says nothing of the tree
}

void ReadAheadWindow::AnnounceWaitingOnDisk() {
  for (std::size_t i = 0; i < count_; ++i) {
    if (!IsRegular(At(i))) continue;
    const int fd = At(i).fd.get();
    if (probe_.residence_of(fd) == Residence::kOnDisk) probe_.announce(fd);
  }
}

}  // namespace tokensurvey
