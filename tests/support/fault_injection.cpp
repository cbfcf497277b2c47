// Fails one call of the tool's host services on purpose, for the tests that
// fail every call in turn. Linked only into tokensurvey_faulty, a test build
// of the tool whose calls to the C library below are sent here by the
// linker (--wrap=open and so on), and which replaces operator new. The
// shipped tool has none of this.
//
// The environment says what to fail:
//   TOKENSURVEY_FAULT="<service> <k> <errno> [stay|length|terminate]"
// fails the k-th call of the service (counted from 1) with errno, or every
// call from the k-th on with "stay". Services: file-open, file-read,
// file-close (source files); dir-open (open with O_DIRECTORY, fdopendir),
// dir-hold (open with O_PATH | O_DIRECTORY: a directory the file pass opens
// its files from),
// dir-list (readdir, getdents64), dir-close (closedir, or close of a
// directory's descriptor); write (to standard output);
// alloc (operator new, which throws std::bad_alloc; with "length" it throws
// std::length_error instead, as a string asked to grow past what it can
// hold does, and with "terminate" it calls std::terminate, as the C++
// runtime does when it has no memory left even to raise bad_alloc).
//   TOKENSURVEY_FAULT_TRACE=<path>
// writes one line per call of a service: "<service> <k> <detail>", the
// detail being the path for opens, the descriptor's path for reads and
// closes, and the size for writes and allocations. The file is open by the
// time the tool first asks its descriptor limit (getrlimit), so that it is
// among the descriptors the tool finds open when it takes stock of them.
//
//   TOKENSURVEY_FAULT_SWAP="<name> <target>"
// replaces the source file <name> (a path ending in "/<name>", or <name>
// itself) by a symbolic link to <target> just before it is first opened: a
// tree that changes between the listing and the pass, at a moment known.
//
//   TOKENSURVEY_FAULT_REWRITE="<name> <k> shrink|same"
// changes the source file <name> just before the k-th read at an offset
// (pread) of it: cuts it to half its size, or writes other bytes over all
// of it, at the same size. A file written while a long line of it is read
// again, at a moment known.
//
// Calls that are traced but never failed: posix_fadvise, as
// "advise 0 <path>", so that a test can see which files were announced, and
// preadv2, the read that samples whether a file is in memory, as
// "sample 0 <path>".
//
//   TOKENSURVEY_FAULT_RESIDENCE=memory|disk
// answers that sample for every file as the page cache would if the whole
// tree were in memory (the byte is read) or on disk (EAGAIN), whatever the
// kernel holds at the time: what is in memory changes with the rest of the
// machine's load, and a test of when files are announced must not.
//
// At exit, a descriptor left open that was not open at the start is a leak:
// it is named on standard error and the exit status becomes 70.
//
// What this cannot reach: calls the C library makes inside itself (the
// buffer fdopendir allocates is reached only as fdopendir failing with
// ENOMEM), the C++ runtime's own memory for exceptions, and the dynamic
// loader. Running under a real address-space limit reaches those.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
int __real_openat(int dir_fd, const char* path, int flags, ...);
int __real_openat64(int dir_fd, const char* path, int flags, ...);
ssize_t __real_read(int fd, void* buffer, size_t size);
ssize_t __real___read_chk(int fd, void* buffer, size_t size, size_t room);
int __real___open_2(const char* path, int flags);
int __real___open64_2(const char* path, int flags);
int __real___openat_2(int dir_fd, const char* path, int flags);
int __real___openat64_2(int dir_fd, const char* path, int flags);
int __real_close(int fd);
DIR* __real_fdopendir(int fd);
void* __real_readdir(DIR* dir);
void* __real_readdir64(DIR* dir);
int __real_closedir(DIR* dir);
ssize_t __real_getdents64(int fd, void* buffer, size_t size);
ssize_t __real_write(int fd, const void* bytes, size_t size);
ssize_t __real_pread(int fd, void* buffer, size_t size, off_t offset);
ssize_t __real_pread64(int fd, void* buffer, size_t size, off64_t offset);
ssize_t __real_preadv2(int fd, const iovec* vector, int count, off_t offset, int flags);
ssize_t __real_preadv64v2(int fd, const iovec* vector, int count, off64_t offset, int flags);
int __real_posix_fadvise(int fd, off_t offset, off_t length, int advice);
int __real_posix_fadvise64(int fd, off64_t offset, off64_t length, int advice);
int __real_getrlimit(int resource, rlimit* limit);
int __real_getrlimit64(int resource, rlimit64* limit);
}

namespace {

enum Service {
  kFileOpen,
  kFileRead,
  kFileClose,
  kDirOpen,
  kDirList,
  kDirClose,
  kDirHold,
  kWrite,
  kAlloc
};
constexpr const char* kServiceNames[] = {"file-open", "file-read", "file-close",
                                         "dir-open",  "dir-list",  "dir-close",
                                         "dir-hold",  "write",     "alloc"};
constexpr int kServiceCount = sizeof kServiceNames / sizeof kServiceNames[0];

constexpr int kMaxFds = 1024;
constexpr int kPathRoom = 256;

enum class FdKind : char { kUnknown, kFile, kDirectory };

enum class AllocFailure : char { kBadAlloc, kLengthError, kTerminate };

enum class Residence : char { kAsTheKernelSays, kInMemory, kOnDisk };

// Everything lives in fixed storage: operator new is one of the calls being
// failed, so none of this may use it.
struct State {
  bool ready = false;
  int service = -1;
  long at = 0;
  int error = 0;
  bool stay = false;
  AllocFailure alloc_failure = AllocFailure::kBadAlloc;
  long calls[kServiceCount] = {};
  char swap_name[kPathRoom] = {};
  char swap_target[kPathRoom] = {};
  bool swapped = false;
  char rewrite_name[kPathRoom] = {};
  long rewrite_at = 0;
  bool rewrite_shrinks = false;
  long rereads = 0;
  Residence residence = Residence::kAsTheKernelSays;
  int trace_fd = -1;
  bool open_at_start[kMaxFds] = {};
  FdKind kinds[kMaxFds] = {};
  char paths[kMaxFds][kPathRoom] = {};
};

State& TheState() {
  static State state;
  return state;
}

void WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = __real_write(fd, bytes, size);
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void CheckNoDescriptorLeft() {
  State& state = TheState();
  for (int fd = 3; fd < kMaxFds; ++fd) {
    if (fd == state.trace_fd || state.open_at_start[fd] || fcntl(fd, F_GETFD) < 0) continue;
    char line[kPathRoom + 64];
    const int size =
        std::snprintf(line, sizeof line, "tokensurvey_faulty: descriptor %d left open (%s)\n", fd,
                      state.paths[fd]);
    WriteAll(STDERR_FILENO, line, static_cast<std::size_t>(size));
    _exit(70);
  }
}

void ReadPlan(State& state) {
  const char* plan = std::getenv("TOKENSURVEY_FAULT");
  if (plan == nullptr) return;
  char name[32] = {};
  char how[16] = {};
  long at = 0;
  int error = 0;
  if (std::sscanf(plan, "%31s %ld %d %15s", name, &at, &error, how) < 3) return;
  for (int s = 0; s < kServiceCount; ++s) {
    if (std::strcmp(name, kServiceNames[s]) == 0) state.service = s;
  }
  state.at = at;
  state.error = error;
  state.stay = std::strcmp(how, "stay") == 0;
  if (std::strcmp(how, "length") == 0) state.alloc_failure = AllocFailure::kLengthError;
  if (std::strcmp(how, "terminate") == 0) state.alloc_failure = AllocFailure::kTerminate;
}

void ReadSwap(State& state) {
  const char* swap = std::getenv("TOKENSURVEY_FAULT_SWAP");
  if (swap == nullptr) return;
  if (std::sscanf(swap, "%255s %255s", state.swap_name, state.swap_target) != 2) {
    state.swap_name[0] = '\0';
  }
}

// Puts the link in place of path when path is the file to swap, once. The
// link is made as the tool opens the file, by the name it gives from the
// directory it gives, so that a path of any length is swapped.
void SwapIfPlanned(int dir_fd, const char* given, const char* path) {
  State& state = TheState();
  if (state.swapped || state.swap_name[0] == '\0') return;
  const std::size_t name_size = std::strlen(state.swap_name);
  const std::size_t path_size = std::strlen(path);
  if (path_size < name_size || std::strcmp(path + path_size - name_size, state.swap_name) != 0) {
    return;
  }
  if (path_size > name_size && path[path_size - name_size - 1] != '/') return;
  state.swapped = true;
  unlinkat(dir_fd, given, 0);
  if (symlinkat(state.swap_target, dir_fd, given) != 0) _exit(71);
}

void ReadRewrite(State& state) {
  const char* rewrite = std::getenv("TOKENSURVEY_FAULT_REWRITE");
  if (rewrite == nullptr) return;
  char how[16] = {};
  if (std::sscanf(rewrite, "%255s %ld %15s", state.rewrite_name, &state.rewrite_at, how) != 3) {
    state.rewrite_name[0] = '\0';
  }
  state.rewrite_shrinks = std::strcmp(how, "shrink") == 0;
}

bool EndsInName(const char* path, const char* name) {
  const std::size_t name_size = std::strlen(name);
  const std::size_t path_size = std::strlen(path);
  return path_size >= name_size && std::strcmp(path + path_size - name_size, name) == 0 &&
         (path_size == name_size || path[path_size - name_size - 1] == '/');
}

// Changes the file at path as planned when this is the planned read of it.
void RewriteIfPlanned(const char* path) {
  State& state = TheState();
  if (state.rewrite_name[0] == '\0' || !EndsInName(path, state.rewrite_name)) return;
  if (++state.rereads != state.rewrite_at) return;
  const int fd = __real_open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) _exit(72);
  const off_t size = lseek(fd, 0, SEEK_END);
  if (state.rewrite_shrinks) {
    if (ftruncate(fd, size / 2) != 0) _exit(72);
  } else {
    static char other[4096];
    std::memset(other, 'Q', sizeof other);
    for (off_t at = 0; at < size; at += static_cast<off_t>(sizeof other)) {
      const auto part = static_cast<std::size_t>(
          size - at < static_cast<off_t>(sizeof other) ? size - at : sizeof other);
      if (pwrite(fd, other, part, at) != static_cast<ssize_t>(part)) _exit(72);
    }
  }
  __real_close(fd);
}

void ReadResidence(State& state) {
  const char* residence = std::getenv("TOKENSURVEY_FAULT_RESIDENCE");
  if (residence == nullptr) return;
  if (std::strcmp(residence, "memory") == 0) state.residence = Residence::kInMemory;
  if (std::strcmp(residence, "disk") == 0) state.residence = Residence::kOnDisk;
}

State& Ready() {
  State& state = TheState();
  if (state.ready) return state;
  state.ready = true;
  for (int fd = 0; fd < kMaxFds; ++fd) state.open_at_start[fd] = fcntl(fd, F_GETFD) >= 0;
  ReadPlan(state);
  ReadSwap(state);
  ReadRewrite(state);
  ReadResidence(state);
  if (const char* trace = std::getenv("TOKENSURVEY_FAULT_TRACE")) {
    state.trace_fd = __real_open(trace, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  }
  std::atexit(CheckNoDescriptorLeft);
  return state;
}

// Counts a call of service and traces it; true when this call is to fail,
// with errno set to the planned error.
bool Fails(Service service, const char* detail) {
  State& state = Ready();
  const long call = ++state.calls[service];
  if (state.trace_fd >= 0) {
    char line[kPathRoom + 64];
    const int size =
        std::snprintf(line, sizeof line, "%s %ld %s\n", kServiceNames[service], call, detail);
    WriteAll(state.trace_fd, line, static_cast<std::size_t>(size));
  }
  const bool fails =
      state.service == service && (call == state.at || (state.stay && call > state.at));
  if (fails) errno = state.error;
  return fails;
}

void TraceOnly(const char* what, const char* detail) {
  State& state = Ready();
  if (state.trace_fd < 0) return;
  char line[kPathRoom + 64];
  const int size = std::snprintf(line, sizeof line, "%s 0 %s\n", what, detail);
  WriteAll(state.trace_fd, line, static_cast<std::size_t>(size));
}

bool Fails(Service service, long number) {
  char detail[32];
  std::snprintf(detail, sizeof detail, "%ld", number);
  return Fails(service, detail);
}

const char* PathOf(int fd) { return fd >= 0 && fd < kMaxFds ? TheState().paths[fd] : "?"; }

FdKind KindOf(int fd) { return fd >= 0 && fd < kMaxFds ? TheState().kinds[fd] : FdKind::kUnknown; }

void Remember(int fd, const char* path, bool directory) {
  if (fd < 0 || fd >= kMaxFds) return;
  State& state = TheState();
  state.kinds[fd] = directory ? FdKind::kDirectory : FdKind::kFile;
  std::snprintf(state.paths[fd], kPathRoom, "%s", path);
}

void Forget(int fd) {
  if (fd >= 0 && fd < kMaxFds) TheState().kinds[fd] = FdKind::kUnknown;
}

Service ServiceOfOpen(int flags) {
  if ((flags & O_DIRECTORY) == 0) return kFileOpen;
  return (flags & O_PATH) != 0 ? kDirHold : kDirOpen;
}

// The path an open names: a name opened from a directory the layer knows
// is traced with that directory's path in front, as the pass's files are.
template <typename Open>
int CountedOpen(int dir_fd, const char* path, int flags, Open open) {
  const char* given = path;
  char joined[kPathRoom];
  if (path[0] != '/' && dir_fd >= 0 && KindOf(dir_fd) == FdKind::kDirectory) {
    const char* directory = PathOf(dir_fd);
    const std::size_t length = std::strlen(directory);
    const bool ends_in_slash = length > 0 && directory[length - 1] == '/';
    // A path too long for the room is traced by its own name, as given.
    const int written =
        std::snprintf(joined, sizeof joined, "%s%s%s", directory, ends_in_slash ? "" : "/", path);
    if (written >= 0 && static_cast<std::size_t>(written) < sizeof joined) path = joined;
  }
  const bool directory = (flags & O_DIRECTORY) != 0;
  if (Fails(ServiceOfOpen(flags), path)) return -1;
  if (!directory) SwapIfPlanned(dir_fd, given, path);
  const int fd = open();
  if (fd >= 0) Remember(fd, path, directory);
  return fd;
}

mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// True, with errno EAGAIN, when a read that must not wait is to find its
// file on disk as planned.
bool OnDiskAsPlanned(int flags) {
  if ((flags & RWF_NOWAIT) == 0 || Ready().residence != Residence::kOnDisk) return false;
  errno = EAGAIN;
  return true;
}

// The flags of a read that must not wait, less that flag when it is to find
// its file in memory as planned: the read then waits for the disk if it must.
int InMemoryAsPlanned(int flags) {
  return Ready().residence == Residence::kInMemory ? flags & ~RWF_NOWAIT : flags;
}

}  // namespace

extern "C" {

int __wrap_open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return CountedOpen(AT_FDCWD, path, flags, [&] { return __real_open(path, flags, mode); });
}

int __wrap_open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return CountedOpen(AT_FDCWD, path, flags, [&] { return __real_open64(path, flags, mode); });
}

int __wrap_openat(int dir_fd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return CountedOpen(dir_fd, path, flags, [&] { return __real_openat(dir_fd, path, flags, mode); });
}

int __wrap_openat64(int dir_fd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return CountedOpen(dir_fd, path, flags,
                     [&] { return __real_openat64(dir_fd, path, flags, mode); });
}

// Where the release build's -D_FORTIFY_SOURCE=2 sends open and openat: the
// checked forms, for flags the compiler cannot see.
int __wrap___open_2(const char* path, int flags) {
  return CountedOpen(AT_FDCWD, path, flags, [&] { return __real___open_2(path, flags); });
}

int __wrap___open64_2(const char* path, int flags) {
  return CountedOpen(AT_FDCWD, path, flags, [&] { return __real___open64_2(path, flags); });
}

int __wrap___openat_2(int dir_fd, const char* path, int flags) {
  return CountedOpen(dir_fd, path, flags, [&] { return __real___openat_2(dir_fd, path, flags); });
}

int __wrap___openat64_2(int dir_fd, const char* path, int flags) {
  return CountedOpen(dir_fd, path, flags, [&] { return __real___openat64_2(dir_fd, path, flags); });
}

ssize_t __wrap_read(int fd, void* buffer, size_t size) {
  if (KindOf(fd) == FdKind::kFile && Fails(kFileRead, PathOf(fd))) return -1;
  return __real_read(fd, buffer, size);
}

ssize_t __wrap___read_chk(int fd, void* buffer, size_t size, size_t room) {
  if (KindOf(fd) == FdKind::kFile && Fails(kFileRead, PathOf(fd))) return -1;
  return __real___read_chk(fd, buffer, size, room);
}

// A close that fails still closes the descriptor, as Linux's does.
int __wrap_close(int fd) {
  const FdKind kind = KindOf(fd);
  const bool fails = kind != FdKind::kUnknown &&
                     Fails(kind == FdKind::kDirectory ? kDirClose : kFileClose, PathOf(fd));
  const int error = errno;
  Forget(fd);
  const int result = __real_close(fd);
  if (!fails) return result;
  errno = error;
  return -1;
}

DIR* __wrap_fdopendir(int fd) {
  if (Fails(kDirOpen, PathOf(fd))) return nullptr;
  return __real_fdopendir(fd);
}

void* __wrap_readdir(DIR* dir) {
  if (Fails(kDirList, PathOf(dirfd(dir)))) return nullptr;
  return __real_readdir(dir);
}

void* __wrap_readdir64(DIR* dir) {
  if (Fails(kDirList, PathOf(dirfd(dir)))) return nullptr;
  return __real_readdir64(dir);
}

ssize_t __wrap_getdents64(int fd, void* buffer, size_t size) {
  if (Fails(kDirList, PathOf(fd))) return -1;
  return __real_getdents64(fd, buffer, size);
}

int __wrap_closedir(DIR* dir) {
  const int fd = dirfd(dir);
  const bool fails = Fails(kDirClose, PathOf(fd));
  const int error = errno;
  Forget(fd);
  const int result = __real_closedir(dir);
  if (!fails) return result;
  errno = error;
  return -1;
}

int __wrap_posix_fadvise(int fd, off_t offset, off_t length, int advice) {
  TraceOnly("advise", PathOf(fd));
  return __real_posix_fadvise(fd, offset, length, advice);
}

int __wrap_posix_fadvise64(int fd, off64_t offset, off64_t length, int advice) {
  TraceOnly("advise", PathOf(fd));
  return __real_posix_fadvise64(fd, offset, length, advice);
}

// The layer is ready, and its trace file open, at the latest when the tool
// asks what it may open: ready only at the first call it fails, the file
// would open at a moment that hangs on the C++ runtime (libstdc++'s strings
// allocate there where libc++'s, with more room inside, do not), after the
// tool had counted the descriptors open, and the tool would judge it may hold
// one more than it can.
int __wrap_getrlimit(int resource, rlimit* limit) {
  Ready();
  return __real_getrlimit(resource, limit);
}

int __wrap_getrlimit64(int resource, rlimit64* limit) {
  Ready();
  return __real_getrlimit64(resource, limit);
}

ssize_t __wrap_pread(int fd, void* buffer, size_t size, off_t offset) {
  if (KindOf(fd) == FdKind::kFile) RewriteIfPlanned(PathOf(fd));
  return __real_pread(fd, buffer, size, offset);
}

ssize_t __wrap_pread64(int fd, void* buffer, size_t size, off64_t offset) {
  if (KindOf(fd) == FdKind::kFile) RewriteIfPlanned(PathOf(fd));
  return __real_pread64(fd, buffer, size, offset);
}

ssize_t __wrap_preadv2(int fd, const iovec* vector, int count, off_t offset, int flags) {
  TraceOnly("sample", PathOf(fd));
  if (OnDiskAsPlanned(flags)) return -1;
  return __real_preadv2(fd, vector, count, offset, InMemoryAsPlanned(flags));
}

ssize_t __wrap_preadv64v2(int fd, const iovec* vector, int count, off64_t offset, int flags) {
  TraceOnly("sample", PathOf(fd));
  if (OnDiskAsPlanned(flags)) return -1;
  return __real_preadv64v2(fd, vector, count, offset, InMemoryAsPlanned(flags));
}

ssize_t __wrap_write(int fd, const void* bytes, size_t size) {
  if (fd == STDOUT_FILENO && Fails(kWrite, static_cast<long>(size))) return -1;
  return __real_write(fd, bytes, size);
}

}  // extern "C"

namespace {

// The planned failure of an allocation that may throw.
[[noreturn]] void FailAllocation() {
  switch (TheState().alloc_failure) {
    case AllocFailure::kLengthError:
      throw std::length_error("planned");
    case AllocFailure::kTerminate:
      std::terminate();
    case AllocFailure::kBadAlloc:
      break;
  }
  throw std::bad_alloc();
}

}  // namespace

// Every allocation of the tool goes through these; the failing one throws
// as a full heap would, unless the plan says otherwise.
void* operator new(std::size_t size) {
  if (Fails(kAlloc, static_cast<long>(size))) FailAllocation();
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* operator new[](std::size_t size) { return operator new(size); }

// One that may not throw only ever gives no memory.
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  if (Fails(kAlloc, static_cast<long>(size))) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
  if (Fails(kAlloc, static_cast<long>(size))) FailAllocation();
  const auto align = static_cast<std::size_t>(alignment);
  void* memory = std::aligned_alloc(align, (size + align - 1) / align * align);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t /*alignment*/) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t /*alignment*/) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
