#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <array>
#include <cerrno>
#include <climits>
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

// d_type is taken as it is; only links, and entries whose type the file
// system does not say, cost a look at what they are.
EntryKind KindOfEntry(int dir_fd, unsigned char type, const char* name) {
#ifdef DT_UNKNOWN
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_LNK:
    case DT_UNKNOWN:
      return KindOfLinkOrUnknown(dir_fd, name);
    default:
      return EntryKind::kOther;
  }
#else
  (void)type;
  return KindOfLinkOrUnknown(dir_fd, name);
#endif
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 30))
// getdents64 reads the entries straight into a buffer the run keeps, where
// a directory stream would cost an fstat, an fcntl and an allocation of its
// own per directory.
constexpr std::size_t kListingBlockSize = std::size_t{32} * 1024;

Status ReadEntries(const UniqueFd& dir, std::vector<char>& block,
                   std::vector<DirectoryEntry>* entries) {
  if (block.empty()) block.resize(kListingBlockSize);
  const int fd = dir.get();
  for (;;) {
    const ssize_t n = getdents64(fd, block.data(), block.size());
    if (n < 0) return Status::Error(errno);
    if (n == 0) return Status::Ok();
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block.data() + at);
      at += entry->d_reclen;
      if (IsDotOrDotDot(entry->d_name)) continue;
      entries->push_back({entry->d_name, KindOfEntry(fd, entry->d_type, entry->d_name)});
    }
  }
}
#else
// Where there is no getdents64, a directory stream; it takes the
// descriptor over and closes it when it goes.
Status ReadEntries(UniqueFd& fd, std::vector<char>& /*block*/,
                   std::vector<DirectoryEntry>* entries) {
  UniqueDir dir(fdopendir(fd.get()));
  if (dir == nullptr) return Status::Error(errno);
  const int dir_fd = fd.Release();
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) break;
    if (IsDotOrDotDot(entry->d_name)) continue;
#ifdef DT_UNKNOWN
    const unsigned char type = entry->d_type;
#else
    const unsigned char type = 0;  // no type in the entry: KindOfEntry looks
#endif
    entries->push_back({entry->d_name, KindOfEntry(dir_fd, type, entry->d_name)});
  }
  if (errno != 0) return Status::Error(errno);
  return Status::Ok();
}
#endif

// O_NONBLOCK: should a FIFO take a listed file's place, opening it must not
// wait for a writer. Regular files ignore the flag.
constexpr int kSourceFileFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

#ifdef O_PATH
constexpr int kHeldDirectoryFlags = O_PATH | O_DIRECTORY;
#else
constexpr int kHeldDirectoryFlags = O_RDONLY | O_DIRECTORY;
#endif

// Whether fd is the last descriptor the process may open: held, it would
// leave none for the file. Descriptors are given lowest first, so a run
// with one descriptor beyond the standard three still reads every file.
bool IsLastDescriptor(HeldFileDirectory& held, int fd) {
  if (held.descriptor_limit == 0) {
    struct rlimit limit {};
    held.descriptor_limit = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                ? static_cast<std::uint64_t>(limit.rlim_cur)
                                : UINT64_MAX;
  }
  return static_cast<std::uint64_t>(fd) + 1 >= held.descriptor_limit;
}

// The directory to open a file of directory (a path ending in "/") from:
// the held one when it is that directory, else that directory, opened and
// held instead. Returns -1, with errno set, when it cannot be opened, and
// AT_FDCWD, holding nothing, when it would take the last descriptor.
int HeldDirectory(HostState& state, std::string_view directory) {
  HeldFileDirectory& held = state.file_directory;
  if (held.fd.valid() && held.path == directory) return held.fd.get();
  held.fd.Reset();
  held.path.assign(directory);
  held.fd = OpenHostPath(state.long_paths, held.path, kHeldDirectoryFlags);
  if (!held.fd.valid()) return -1;
  if (IsLastDescriptor(held, held.fd.get())) {
    held.fd.Reset();
    return AT_FDCWD;
  }
  return held.fd.get();
}

// Whether host_path leads to something that is there but is not a regular
// file. Looked up by its name in its directory, the held one where it is
// that directory, so that a path of any length can be asked about.
bool IsOtherThanFile(HostState& state, std::string_view host_path) {
  const std::size_t cut = host_path.rfind('/') + 1;  // 0 when there is no "/"
  const std::string name(host_path.substr(cut));
  const std::string_view directory = host_path.substr(0, cut);
  const HeldFileDirectory& held = state.file_directory;
  UniqueFd opened;
  int from = AT_FDCWD;
  if (cut != 0 && held.fd.valid() && held.path == directory) {
    from = held.fd.get();
  } else if (cut != 0) {
    opened = OpenHostPath(state.long_paths, std::string(directory), kHeldDirectoryFlags);
    if (!opened.valid()) return false;
    from = opened.get();
  }
  struct stat info {};
  return fstatat(from, name.c_str(), &info, 0) == 0 && !S_ISREG(info.st_mode);
}

#if defined(__linux__)
// Whether the file open on fd lies where the kernel makes files as they are
// read, and gives them a size of 0 whatever they hold.
bool IsMadeOnReading(int fd) {
  struct statfs where {};
  return fstatfs(fd, &where) == 0 &&
         (where.f_type == PROC_SUPER_MAGIC || where.f_type == SYSFS_MAGIC);
}
#else
bool IsMadeOnReading(int /*fd*/) { return false; }
#endif

// Opens the file at host_path from the directory it lies in, which stays
// held for the files after it: a directory's files are next to each other
// in the pass, so each file costs the kernel one name to look up, however
// deep or long its path. Returns no descriptor, with errno set, on failure.
UniqueFd OpenFromItsDirectory(HostState& state, std::string_view host_path) {
  const std::size_t cut = host_path.rfind('/') + 1;  // 0 when there is no "/"
  const std::string_view name = host_path.substr(cut);
  const int from = cut == 0 ? AT_FDCWD : HeldDirectory(state, host_path.substr(0, cut));
  if (from == -1) return {};
  if (from == AT_FDCWD && cut != 0) {
    return OpenHostPath(state.long_paths, std::string(host_path), kSourceFileFlags);
  }
  std::array<char, NAME_MAX + 1> terminated;  // a listed name is never longer
  if (name.size() >= terminated.size()) {
    errno = ENAMETOOLONG;
    return {};
  }
  name.copy(terminated.data(), name.size());
  terminated[name.size()] = '\0';
  return UniqueFd(openat(from, terminated.data(), kSourceFileFlags));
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

  return ReadEntries(fd, state_.listing_block, entries);
}

Status HostFiles::OpenFile(std::string_view host_path, SourceFile* file) {
  const auto passed_over = [file] {
    file->unread_ = 0;  // open as an empty file
    return Status::Ok();
  };
  UniqueFd fd;
  RegularFile regular;
  // A file opened ahead comes with the fstat of its open.
  const bool known = state_.window.Take(host_path, &fd, &regular) && fd.valid();
  if (!fd.valid()) fd = OpenFromItsDirectory(state_, host_path);
  if (!fd.valid()) {
    const int error = errno;
    // A socket put in the file's place cannot be opened at all.
    return IsOtherThanFile(state_, host_path) ? passed_over() : Status::Error(error);
  }
  // The one call a file costs here pays for itself: the size bounds the
  // reads and spares the one that would only find the end.
  if (!known) {
    struct stat info;
    if (fstat(fd.get(), &info) != 0) return Status::Error(errno);
    if (!S_ISREG(info.st_mode)) return passed_over();
    regular = {IdOf(info), static_cast<std::int64_t>(info.st_size)};
  }
  if (IsPassedOver(regular.id)) return passed_over();
  if (regular.size > 0) {
    file->unread_ = regular.size;
  } else {
    file->unread_ = IsMadeOnReading(fd.get()) ? -1 : 0;
  }
  file->handle_ = fd.Release();
  return Status::Ok();
}

bool HostFiles::OpenAhead(std::string_view host_path) {
#ifdef POSIX_FADV_WILLNEED
  ReadAheadWindow& window = state_.window;
  if (!window.HasRoom()) return false;
  UniqueFd fd = OpenFromItsDirectory(state_, host_path);
  if (!fd.valid() && ShortageOf(errno) == Shortage::kDescriptors) {
    window.StopGrowing();
    return false;
  }
  // Only a regular file is sampled, and its fstat goes with it to its
  // turn; anything else is opened again then, and passed over.
  RegularFile regular;
  struct stat info;
  if (fd.valid() && (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))) fd.Reset();
  if (fd.valid()) regular = {IdOf(info), static_cast<std::int64_t>(info.st_size)};
  window.Add(host_path, std::move(fd), regular);
  return true;
#else
  (void)host_path;
  return false;
#endif
}

}  // namespace tokensurvey
