#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure_info.h"
#include "platform/posix/file_id.h"
#include "platform/posix/host_path.h"
#include "platform/posix/unique_fd.h"

namespace tokensurvey {

const char kHostSourceRoot[] = "../Source";
const char kHostPathSeparator = '/';

namespace {

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

// Links count as what they lead to; a link that leads nowhere (or round in a
// circle) still counts as a file, which then fails when it is opened.
EntryKind KindOfLinkOrUnknown(int dir_fd, const char* name) {
  struct stat target {};
  if (fstatat(dir_fd, name, &target, 0) == 0) return KindOfMode(target.st_mode);
  struct stat self {};
  if (fstatat(dir_fd, name, &self, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(self.st_mode)) {
    return EntryKind::kFile;
  }
  return EntryKind::kOther;
}

EntryKind KindOfEntry(int dir_fd, const dirent& entry) {
#ifdef DT_UNKNOWN
  switch (entry.d_type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_LNK:
    case DT_UNKNOWN:
      return KindOfLinkOrUnknown(dir_fd, entry.d_name);
    default:
      return EntryKind::kOther;
  }
#else
  return KindOfLinkOrUnknown(dir_fd, entry.d_name);
#endif
}

// O_NONBLOCK: should a FIFO take a listed file's place, opening it must not
// wait for a writer. Regular files ignore the flag.
constexpr int kSourceFileFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK;

#ifdef POSIX_FADV_WILLNEED
enum class Residence { kInMemory, kOnDisk, kUnknown, kCannotTell };

// Whether the start of the file is in the page cache, found by a read of
// one byte that must not wait for the disk. An empty file, or a FIFO that
// took a listed file's place, says nothing.
Residence ResidenceOf(int fd) {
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
void Announce(int fd) { (void)posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED); }

// Samples a file just opened ahead, and starts or stops announcing files by
// what it finds. Once the tree turns out to be on disk, the files already
// in the window are announced too.
void Sample(ReadAheadWindow& window, int fd) {
  if (!window.sampling || window.opened++ % kSampleEvery != 0) return;
  switch (ResidenceOf(fd)) {
    case Residence::kInMemory:
      window.announcing = false;
      return;
    case Residence::kOnDisk:
      if (window.announcing) return;
      window.announcing = true;
      for (std::size_t i = 0; i < window.count; ++i) {
        if (window.At(i).fd.valid()) Announce(window.At(i).fd.get());
      }
      return;
    case Residence::kCannotTell:
      window.sampling = false;
      window.announcing = true;
      return;
    case Residence::kUnknown:
      return;
  }
}
#endif

// Whether path leads to something that is there but is not a regular file.
bool IsOtherThanFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

Status HostFiles::ListDirectory(const std::string& host_path, DirectoryId* id,
                                std::vector<DirectoryEntry>* entries) {
  entries->clear();
  UniqueFd fd = OpenHostPath(state_.long_paths, host_path, O_RDONLY | O_DIRECTORY);
  if (!fd.valid()) return Status::Error(errno);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Status::Error(errno);
  *id = IdOf(info);

  // The stream takes the descriptor over, and closes it when it goes.
  UniqueDir dir(fdopendir(fd.get()));
  if (dir == nullptr) return Status::Error(errno);
  const int dir_fd = fd.Release();
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) break;
    if (IsDotOrDotDot(entry->d_name)) continue;
    entries->push_back({entry->d_name, KindOfEntry(dir_fd, *entry)});
  }
  if (errno != 0) return Status::Error(errno);
  return Status::Ok();
}

Status HostFiles::OpenFile(std::string_view host_path, SourceFile* file) {
  const auto passed_over = [file] {
    file->unread_ = 0;  // open as an empty file
    return Status::Ok();
  };
  UniqueFd fd;
  ReadAheadWindow& window = state_.window;
  if (window.count > 0) {
    if (window.Front().path == host_path) {
      fd = std::move(window.Front().fd);
      window.PopFront();
    } else {
      window.Clear();  // asked out of order: what was opened ahead is of no use
    }
  }
  if (!fd.valid()) fd = OpenHostPath(state_.long_paths, std::string(host_path), kSourceFileFlags);
  if (!fd.valid()) {
    const int error = errno;
    // A socket put in the file's place cannot be opened at all.
    return IsOtherThanFile(std::string(host_path)) ? passed_over() : Status::Error(error);
  }
  // The one call a file costs here pays for itself: knowing the size spares
  // the read that would only find the end.
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Status::Error(errno);
  if (!S_ISREG(info.st_mode) || IsPassedOver(IdOf(info))) return passed_over();
  file->unread_ = info.st_size > 0 ? static_cast<std::int64_t>(info.st_size) : -1;
  file->handle_ = fd.Release();
  return Status::Ok();
}

bool HostFiles::OpenAhead(std::string_view host_path) {
#ifdef POSIX_FADV_WILLNEED
  ReadAheadWindow& window = state_.window;
  if (window.count >= window.capacity) return false;
  UniqueFd fd = OpenHostPath(state_.long_paths, std::string(host_path), kSourceFileFlags);
  if (fd.valid()) {
    Sample(window, fd.get());
    if (window.announcing) Announce(fd.get());
  } else if (ShortageOf(errno) == Shortage::kDescriptors) {
    // The files ahead take descriptors the run needs more: hold no more
    // than now, for the rest of the run.
    window.capacity = window.count;
    return false;
  }
  window.PushBack({host_path, std::move(fd)});
  return true;
#else
  (void)host_path;
  return false;
#endif
}

}  // namespace tokensurvey
