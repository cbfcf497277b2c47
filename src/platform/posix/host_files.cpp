#include "platform/posix/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/failure_info.h"
#include "platform/posix/entry_kind.h"
#include "platform/posix/file_id.h"
#include "platform/posix/host_path.h"
#include "platform/posix/listed_name.h"
#include "platform/posix/plain_file_system.h"
#include "platform/posix/unique_fd.h"

namespace tokensurvey {

const char kHostSourceRoot[] = "../Source";
const char kHostPathSeparator = '/';

namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Notes what a listed file says of whether the pass may read the tree
// without an fstat per file: the inode the listing gives a regular entry,
// or what a look at a link found it leads to. A listed file can be the file
// passed over only when its inode is that file's: plain file systems list
// the inodes fstat gives, and only their directories' files are read
// without one.
void NoteListedFile(TreeFileSystems& tree, const PassedOverFile& passed_over,
                    std::uint64_t listed_inode, const EntryTarget& target) {
  if (!target.looked) {
    if (passed_over.MayBe(listed_inode)) tree.stat_each_file = true;
    return;
  }
  // A link that leads nowhere now could lead anywhere by its turn.
  if (!target.found || !tree.IsPlainDevice(target.id.volume) ||
      passed_over.MayBe(target.id.index)) {
    tree.stat_each_file = true;
  }
}

// The kind of an entry, noting what it says for the pass.
EntryKind KindOfListed(int fd, const char* name, unsigned char type, std::uint64_t inode,
                       TreeFileSystems& tree, const PassedOverFile& passed_over) {
  EntryTarget target;
  const EntryKind kind = KindOfEntry(fd, type, name, &target);
  if (kind == EntryKind::kFile) NoteListedFile(tree, passed_over, inode, target);
  return kind;
}

#if defined(__linux__) && defined(__GLIBC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 30))
// getdents64 reads the entries straight into a buffer the run keeps, where
// a directory stream would cost an fstat, an fcntl and an allocation of its
// own per directory.
constexpr std::size_t kListingBlockSize = std::size_t{32} * 1024;

// Copies a listed name sixteen bytes at a time: up to fifteen bytes more
// are written after it, and read after its record.
void CopyName(char* to, const char* name, std::size_t size) {
  constexpr std::size_t kStep = 16;
  for (std::size_t at = 0; at < size; at += kStep) std::memcpy(to + at, name + at, kStep);
}

Status ReadEntries(int fd, std::vector<char>& block, TreeFileSystems& tree,
                   const PassedOverFile& passed_over, DirectoryListing* listing) {
  // Room for the copies' reads past the last record.
  if (block.empty()) block.resize(kListingBlockSize + 16);
  for (;;) {
    const ssize_t n = getdents64(fd, block.data(), kListingBlockSize);
    if (n < 0) return Status::Error(errno);
    if (n == 0) return Status::Ok();
    // The names take less room than their records, whose headers and
    // terminating zeros are longer than the fifteen bytes written after
    // each name.
    char* const names = listing->Reserve(static_cast<std::size_t>(n));
    char* name = names;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block.data() + at);
      at += entry->d_reclen;
      if (IsDotOrDotDot(entry->d_name)) continue;
      const EntryKind kind =
          KindOfListed(fd, entry->d_name, entry->d_type, entry->d_ino, tree, passed_over);
      const std::size_t size = ListedNameSize(*entry);
      CopyName(name, entry->d_name, size);
      listing->AddTaken(name, size, kind);
      name += size;
    }
    listing->Take(static_cast<std::size_t>(name - names));
  }
}
#else
// Where there is no getdents64, a directory stream, on a descriptor of its
// own: it closes that when it goes, and the walk may hold fd.
Status ReadEntries(int fd, std::vector<char>& /*block*/, TreeFileSystems& tree,
                   const PassedOverFile& passed_over, DirectoryListing* listing) {
  UniqueFd own(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!own.valid()) return Status::Error(errno);
  UniqueDir dir(fdopendir(own.get()));
  if (dir == nullptr) return Status::Error(errno);
  own.Release();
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
    listing->Add(entry->d_name,
                 KindOfListed(fd, entry->d_name, type, entry->d_ino, tree, passed_over));
  }
  if (errno != 0) return Status::Error(errno);
  return Status::Ok();
}
#endif

// O_NONBLOCK: should a FIFO take a listed file's place, opening it must not
// wait for a writer. Regular files ignore the flag.
constexpr int kSourceFileFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

constexpr int kListedDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// openat(2) of a listed name, which is never longer than NAME_MAX, from the
// directory from. Returns no descriptor, with errno set, on failure. Inline
// wherever it is called, a file's open among them: its flags are then
// constants, and the fortified openat takes them without a check of its
// own.
[[gnu::always_inline]] inline UniqueFd OpenListedName(int from, std::string_view name, int flags) {
  std::array<char, NAME_MAX + 1> terminated;
  if (name.size() >= terminated.size()) {
    errno = ENAMETOOLONG;
    return {};
  }
  name.copy(terminated.data(), name.size());
  terminated[name.size()] = '\0';
  return UniqueFd(openat(from, terminated.data(), flags));
}

// The walk directory *directory holds, closed, or a new one there.
PosixWalkDirectory& ClosedWalkDirectory(std::unique_ptr<WalkDirectory>* directory) {
  if (*directory == nullptr) *directory = std::make_unique<PosixWalkDirectory>();
  auto& closed = static_cast<PosixWalkDirectory&>(**directory);
  closed.Close();
  return closed;
}

// Notes the device of a walk directory: the file system of each device
// the walk meets is asked once whether it is plain.
void NoteDevice(TreeFileSystems& tree, int fd, std::uint64_t device) {
  if (tree.stat_each_file || tree.IsPlainDevice(device)) return;
  if (LiesOnPlainFileSystem(fd)) {
    tree.plain_devices.push_back(device);
  } else {
    tree.stat_each_file = true;
  }
}

// A walk directory's identity, from the descriptor just opened on it.
Status Identify(TreeFileSystems& tree, const UniqueFd& fd, DirectoryId* id) {
  if (!fd.valid()) return Status::Error(errno);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Status::Error(errno);
  *id = IdOf(info);
  NoteDevice(tree, fd.get(), id->volume);
  return Status::Ok();
}

#ifdef O_PATH
constexpr int kHeldDirectoryFlags = O_PATH | O_DIRECTORY;
#else
constexpr int kHeldDirectoryFlags = O_RDONLY | O_DIRECTORY;
#endif

// How many descriptors the host holds: the walk's directories, the pass's
// directory and its files opened ahead.
std::uint64_t HeldByHost(const HostState& state) {
  return state.budget.walk_held + (state.file_directory.fd.valid() ? 1 : 0) + state.window.size();
}

// Learns the process's limit once, and how many descriptors others hold:
// descriptors are given lowest first, so the one the next open gets counts
// those open, holes aside.
void LearnBudget(HostState& state) {
  DescriptorBudget& budget = state.budget;
  if (budget.limit != 0) return;
  struct rlimit limit {};
  budget.limit = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                     ? static_cast<std::uint64_t>(limit.rlim_cur)
                     : UINT64_MAX;
  UniqueFd probe;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO && !probe.valid(); ++fd) {
    probe.Reset(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  }
  const std::uint64_t open_now =
      probe.valid() ? static_cast<std::uint64_t>(probe.get()) : std::uint64_t{3};
  const std::uint64_t held = HeldByHost(state);
  budget.others = open_now > held ? open_now - held : 0;
}

// Whether the host may hold one descriptor more and still leave spare ones
// free for what must be opened next.
bool CanHoldOneMore(HostState& state, std::uint64_t spare) {
  LearnBudget(state);
  return state.budget.others + HeldByHost(state) + 1 + spare <= state.budget.limit;
}

// The directory at directory (a path ending in "/"): from the held one when
// it lies below it, so a walk down a tree resolves one name a directory
// however many links led there, else by its path.
UniqueFd OpenFileDirectory(HostState& state, std::string_view directory) {
  const HeldFileDirectory& held = state.file_directory;
  if (held.fd.valid() && directory.size() > held.path.size() && directory.starts_with(held.path)) {
    return OpenRelative(held.fd.get(), directory.substr(held.path.size()), kHeldDirectoryFlags);
  }
  return OpenHostPath(directory, kHeldDirectoryFlags);
}

// The directory to open a file of directory (a path ending in "/") from:
// the held one when it is that directory, else that directory, opened and
// held instead. Returns -1, with errno set, when it cannot be opened, and
// AT_FDCWD, holding nothing, when holding it would leave fewer than spare
// descriptors free.
int HeldDirectory(HostState& state, std::string_view directory, std::uint64_t spare) {
  HeldFileDirectory& held = state.file_directory;
  if (held.fd.valid() && held.path == directory) return held.fd.get();
  UniqueFd opened = OpenFileDirectory(state, directory);
  const int error = errno;
  held.fd.Reset();
  held.path.assign(directory);
  if (!opened.valid()) {
    errno = error;
    return -1;
  }
  if (!CanHoldOneMore(state, spare)) return AT_FDCWD;
  held.fd = std::move(opened);
  return held.fd.get();
}

// Whether host_path leads to something that is there but is not a regular
// file. Looked up by its name in its directory, the held one where it is
// that directory, so that a path of any length can be asked about.
bool IsOtherThanFile(HostState& state, const HostFilePath& host_path) {
  const std::string name(host_path.name);
  const std::string_view directory = host_path.directory;
  const HeldFileDirectory& held = state.file_directory;
  UniqueFd opened;
  int from = AT_FDCWD;
  if (!directory.empty() && held.fd.valid() && held.path == directory) {
    from = held.fd.get();
  } else if (!directory.empty()) {
    opened = OpenHostPath(directory, kHeldDirectoryFlags);
    if (!opened.valid()) return false;
    from = opened.get();
  }
  struct stat info {};
  return fstatat(from, name.c_str(), &info, 0) == 0 && !S_ISREG(info.st_mode);
}

// OpenFromItsDirectory for a file that does not lie in the held directory
// (or a name alone): apart, so that the common file costs no room for what
// this takes.
[[gnu::noinline]] UniqueFd OpenFromAnotherDirectory(HostState& state, const HostFilePath& host_path,
                                                    std::uint64_t spare) {
  const std::string_view directory = host_path.directory;
  const int from = directory.empty() ? AT_FDCWD : HeldDirectory(state, directory, spare);
  if (from == -1) return {};
  if (from == AT_FDCWD && !directory.empty()) {
    return OpenHostPath(host_path.Whole(), kSourceFileFlags);
  }
  return OpenListedName(from, host_path.name, kSourceFileFlags);
}

// Opens the file at host_path from the directory it lies in, which stays
// held for the files after it: a directory's files are next to each other
// in the pass, so each file costs the kernel one name to look up, however
// deep or long its path, and the host a compare of its directory's path.
// Returns no descriptor, with errno set, on failure. spare is how many
// descriptors must stay free besides: the file itself, and the file the
// pass reads while it opens others ahead. Inline, as the open of a listed
// name in it: the common file costs no call of its own.
[[gnu::always_inline]] inline UniqueFd OpenFromItsDirectory(HostState& state,
                                                            const HostFilePath& host_path,
                                                            std::uint64_t spare) {
  const HeldFileDirectory& held = state.file_directory;
  if (held.fd.valid() && !host_path.directory.empty() && host_path.directory == held.path) {
    return OpenListedName(held.fd.get(), host_path.name, kSourceFileFlags);
  }
  return OpenFromAnotherDirectory(state, host_path, spare);
}

}  // namespace

Status PosixHostFiles::OpenDirectory(const std::string& host_path,
                                     std::unique_ptr<WalkDirectory>* directory, DirectoryId* id) {
  LearnBudget(state_);  // before anything the host opens is counted as others'
  PosixWalkDirectory& opened = ClosedWalkDirectory(directory);
  opened.fd_ = OpenHostPath(host_path, kListedDirectoryFlags);
  return Identify(state_.tree, opened.fd_, id);
}

Status PosixHostFiles::OpenSubdirectory(const WalkDirectory& parent, std::string_view name,
                                        std::unique_ptr<WalkDirectory>* directory,
                                        DirectoryId* id) {
  LearnBudget(state_);  // before anything the host opens is counted as others'
  const int from = static_cast<const PosixWalkDirectory&>(parent).fd_.get();
  PosixWalkDirectory& opened = ClosedWalkDirectory(directory);
  opened.fd_ = OpenListedName(from, name, kListedDirectoryFlags);
  return Identify(state_.tree, opened.fd_, id);
}

Status PosixHostFiles::ListDirectory(WalkDirectory& directory, DirectoryListing* listing) {
  listing->Clear();
  return ReadEntries(static_cast<PosixWalkDirectory&>(directory).fd_.get(), state_.listing_block,
                     state_.tree, passed_over_, listing);
}

void PosixHostFiles::HoldDirectory(WalkDirectory& walk_directory) {
  auto& directory = static_cast<PosixWalkDirectory&>(walk_directory);
  if (!directory.IsOpen() || directory.held_ != nullptr) return;
  if (!CanHoldOneMore(state_, 1)) {
    directory.Close();
    return;
  }
  directory.held_ = &state_.budget.walk_held;
  ++state_.budget.walk_held;
}

Status PosixHostFiles::OpenFile(const HostFilePath& host_path, std::unique_ptr<SourceFile>* file) {
  if (*file == nullptr) *file = std::make_unique<PosixSourceFile>();
  auto& opened = static_cast<PosixSourceFile&>(**file);
  UniqueFd fd;
  RegularFile regular;
  // A file opened ahead comes with its fstat where the window took one.
  state_.window.Take(host_path, &fd, &regular);
  // Where the walk vouched for the tree, the first read tells what an
  // fstat would, in the common case without one.
  if (fd.valid() && !regular.known && state_.tree.SparesFstat()) {
    opened.OpenUnsized(fd.Release(), passed_over_);
    return Status::Ok();
  }
  return OpenOtherwise(host_path, fd.Release(), regular, opened);
}

// OpenFile for a file not opened ahead, one whose fstat the window took, or
// one of a tree read with an fstat a file: apart, so that a file opened
// ahead on a tree the walk vouched for costs no room for what this takes.
Status PosixHostFiles::OpenOtherwise(const HostFilePath& host_path, int opened_ahead,
                                     const RegularFile& known, PosixSourceFile& opened) {
  const auto passed_over = [&opened] {
    opened.Open(-1, 0);  // open as an empty file
    return Status::Ok();
  };
  UniqueFd fd(opened_ahead);
  RegularFile regular = known;
  if (!fd.valid()) fd = OpenFromItsDirectory(state_, host_path, 1);
  if (!fd.valid()) {
    const int error = errno;
    // A socket put in the file's place cannot be opened at all.
    return IsOtherThanFile(state_, host_path) ? passed_over() : Status::Error(error);
  }
  if (!regular.known && state_.tree.SparesFstat()) {
    opened.OpenUnsized(fd.Release(), passed_over_);
    return Status::Ok();
  }
  // Elsewhere the one call a file costs pays for itself: the size bounds
  // the reads and spares the one that would only find the end.
  if (!regular.known) {
    struct stat info;
    if (fstat(fd.get(), &info) != 0) return Status::Error(errno);
    if (!S_ISREG(info.st_mode)) return passed_over();
    regular = {true, IdOf(info), static_cast<std::int64_t>(info.st_size)};
  }
  if (passed_over_.Is(regular.id)) return passed_over();
  const std::int64_t unread = ReadBoundOf(fd.get(), regular.size);
  opened.Open(fd.Release(), unread);
  return Status::Ok();
}

void PosixHostFiles::PassOver(FileId report_file) {
  passed_over_.Name(report_file);
  // Named once the walk began, it may be among files listed already.
  if (!state_.tree.plain_devices.empty()) state_.tree.stat_each_file = true;
}

AheadOutcome PosixHostFiles::OpenAhead(const HostFilePath& host_path) {
#ifdef POSIX_FADV_WILLNEED
  ReadAheadWindow& window = state_.window;
  if (!window.HasRoom()) return AheadOutcome::kNotTaken;
  UniqueFd fd = OpenFromItsDirectory(state_, host_path, 2);
  if (!fd.valid() && ShortageOf(errno) == Shortage::kDescriptors) {
    window.StopGrowing();
    return AheadOutcome::kNotTaken;
  }
  window.Add(host_path, std::move(fd));
  return window.HasRoom() ? AheadOutcome::kTaken : AheadOutcome::kTakenLast;
#else
  (void)host_path;
  return AheadOutcome::kNotTaken;
#endif
}

}  // namespace tokensurvey
