// Fails one Win32 call of the tool's host layer on purpose, for the tests
// that fail a call with a real Windows error: the Windows counterpart of
// fault_injection.cpp. Linked only into the Windows tokensurvey_faulty.
//
// How the calls get here: <windows.h> declares the Win32 functions
// dllimport, so the compiler calls them through the import table
// (__imp_CreateFileA), where no linker option can step in. The faulty
// build compiles the host layer once more with WINBASEAPI defined empty,
// which makes those declarations plain: the calls then go to the symbol
// CreateFileA, which kernel32's import library defines as a jump through
// the import table, and GNU ld's --wrap=CreateFileA sends them to
// __wrap_CreateFileA below, whose __real_CreateFileA is that jump. The
// shipped tool keeps its dllimport calls, straight through the import
// table. operator new is replaced as on Linux.
//
// The environment says what to fail:
//   TOKENSURVEY_FAULT="<function> <k> <error> [stay]"
// fails the k-th call of the Win32 function (counted from 1) with the
// Windows error number, or every call from the k-th on with "stay". The
// functions: CreateFileA, CreateFileW, ReadFile, GetFileSizeEx and
// SetFilePointerEx (of a file this layer saw opened), CloseHandle,
// FindFirstFileA, FindFirstFileW, FindNextFileA, FindNextFileW, FindClose,
// GetFileInformationByHandle, GetFileType, WriteFile (to standard output
// only), and "new" (operator new, which throws std::bad_alloc).
//   TOKENSURVEY_FAULT_TRACE=<path>
// writes one line per call: "<function> <k> <detail>", the detail being
// the path for opens and for calls on a handle this layer saw opened (or
// "stdout" and "stderr"), the search pattern for searches, and the size for
// writes and allocations.
//   TOKENSURVEY_FAULT_CONSOLE=1
// makes standard output, a file, pass for a console (GetFileType says
// FILE_TYPE_CHAR, GetConsoleMode succeeds), so that the tool writes every
// piece at once as it does to a console: Wine gives a child no console
// whose output a test could read back.
//
// At exit, a handle or search that this layer saw opened and that is still
// open is a leak: it is named on standard error and the exit status becomes
// 70. A close that fails still closes, as Windows' own do for a valid handle.
//
// What this cannot reach: the calls the C and C++ runtimes make inside
// themselves (they keep their dllimport calls), Wine's own memory, and the
// runtime's memory for exceptions.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
HANDLE WINAPI __real_CreateFileA(LPCSTR path, DWORD access, DWORD share,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                 HANDLE model);
HANDLE WINAPI __real_CreateFileW(LPCWSTR path, DWORD access, DWORD share,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                 HANDLE model);
BOOL WINAPI __real_ReadFile(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD got,
                            LPOVERLAPPED overlapped);
BOOL WINAPI __real_WriteFile(HANDLE handle, LPCVOID bytes, DWORD size, LPDWORD written,
                             LPOVERLAPPED overlapped);
BOOL WINAPI __real_GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size);
BOOL WINAPI __real_SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER moved_to,
                                    DWORD method);
BOOL WINAPI __real_CloseHandle(HANDLE handle);
HANDLE WINAPI __real_FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found);
HANDLE WINAPI __real_FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found);
BOOL WINAPI __real_FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA found);
BOOL WINAPI __real_FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW found);
BOOL WINAPI __real_FindClose(HANDLE search);
BOOL WINAPI __real_GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info);
DWORD WINAPI __real_GetFileType(HANDLE handle);
BOOL WINAPI __real_GetConsoleMode(HANDLE handle, LPDWORD mode);
}

namespace {

enum Function {
  kCreateFileA,
  kCreateFileW,
  kReadFile,
  kGetFileSizeEx,
  kSetFilePointerEx,
  kCloseHandle,
  kFindFirstFileA,
  kFindFirstFileW,
  kFindNextFileA,
  kFindNextFileW,
  kFindClose,
  kGetFileInformationByHandle,
  kGetFileType,
  kWriteFile,
  kNew
};
constexpr const char* kFunctionNames[] = {
    "CreateFileA",    "CreateFileW",      "ReadFile",
    "GetFileSizeEx",  "SetFilePointerEx", "CloseHandle",
    "FindFirstFileA", "FindFirstFileW",   "FindNextFileA",
    "FindNextFileW",  "FindClose",        "GetFileInformationByHandle",
    "GetFileType",    "WriteFile",        "new"};
constexpr int kFunctionCount = sizeof kFunctionNames / sizeof kFunctionNames[0];

constexpr int kMaxOpen = 256;
constexpr int kPathRoom = 1024;

enum class Kind : char { kFree, kFile, kDirectory, kSearch };

// A handle or search this layer saw opened and not yet closed.
struct Open {
  HANDLE handle = INVALID_HANDLE_VALUE;
  Kind kind = Kind::kFree;
  char path[kPathRoom] = {};
};

// Everything lives in fixed storage: operator new is one of the calls being
// failed, so none of this may use it.
struct State {
  bool ready = false;
  int function = -1;
  long at = 0;
  DWORD error = 0;
  bool stay = false;
  bool console = false;
  long calls[kFunctionCount] = {};
  HANDLE trace = INVALID_HANDLE_VALUE;
  Open open[kMaxOpen] = {};
};

State& TheState() {
  static State state;
  return state;
}

void WriteAll(HANDLE handle, const char* bytes, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!__real_WriteFile(handle, bytes, static_cast<DWORD>(size), &written, nullptr) ||
        written == 0) {
      return;
    }
    bytes += written;
    size -= written;
  }
}

void CheckNothingLeftOpen() {
  for (const Open& entry : TheState().open) {
    if (entry.kind == Kind::kFree) continue;
    char line[kPathRoom + 64];
    const int size = std::snprintf(line, sizeof line, "tokensurvey_faulty: %s left open (%s)\n",
                                   entry.kind == Kind::kSearch ? "search" : "handle", entry.path);
    WriteAll(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<std::size_t>(size));
    std::_Exit(70);
  }
}

// The variable's value, or an empty string when it is not set.
const char* Variable(const char* name, char* room, DWORD size) {
  const DWORD length = GetEnvironmentVariableA(name, room, size);
  if (length == 0 || length >= size) room[0] = '\0';
  return room;
}

void ReadPlan(State& state) {
  char plan[128];
  char name[32] = {};
  char stay[8] = {};
  long at = 0;
  unsigned long error = 0;
  if (std::sscanf(Variable("TOKENSURVEY_FAULT", plan, sizeof plan), "%31s %ld %lu %7s", name, &at,
                  &error, stay) < 3) {
    return;
  }
  for (int f = 0; f < kFunctionCount; ++f) {
    if (std::strcmp(name, kFunctionNames[f]) == 0) state.function = f;
  }
  state.at = at;
  state.error = static_cast<DWORD>(error);
  state.stay = std::strcmp(stay, "stay") == 0;
}

State& Ready() {
  State& state = TheState();
  if (state.ready) return state;
  state.ready = true;
  ReadPlan(state);
  char value[kPathRoom];
  state.console = Variable("TOKENSURVEY_FAULT_CONSOLE", value, sizeof value)[0] == '1';
  if (Variable("TOKENSURVEY_FAULT_TRACE", value, sizeof value)[0] != '\0') {
    state.trace = __real_CreateFileA(value, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  std::atexit(CheckNothingLeftOpen);
  return state;
}

// Counts a call of function and traces it; true when this call is to fail,
// with the thread's last error set to the planned error.
bool Fails(Function function, const char* detail) {
  State& state = Ready();
  const long call = ++state.calls[function];
  if (state.trace != INVALID_HANDLE_VALUE) {
    char line[kPathRoom + 64];
    const int size =
        std::snprintf(line, sizeof line, "%s %ld %s\n", kFunctionNames[function], call, detail);
    WriteAll(state.trace, line, static_cast<std::size_t>(size));
  }
  const bool fails =
      state.function == function && (call == state.at || (state.stay && call > state.at));
  if (fails) SetLastError(state.error);
  return fails;
}

bool Fails(Function function, unsigned long long number) {
  char detail[32];
  std::snprintf(detail, sizeof detail, "%llu", number);
  return Fails(function, detail);
}

Open* Find(HANDLE handle, Kind kind) {
  for (Open& entry : TheState().open) {
    if (entry.kind == kind && entry.handle == handle) return &entry;
  }
  return nullptr;
}

// The path a handle was opened with, or the standard stream it is.
const char* NameOf(HANDLE handle) {
  if (handle == GetStdHandle(STD_OUTPUT_HANDLE)) return "stdout";
  if (handle == GetStdHandle(STD_ERROR_HANDLE)) return "stderr";
  for (const Open& entry : TheState().open) {
    if (entry.kind != Kind::kFree && entry.handle == handle) return entry.path;
  }
  return "?";
}

void Remember(HANDLE handle, Kind kind, const char* path) {
  if (handle == INVALID_HANDLE_VALUE) return;
  for (Open& entry : TheState().open) {
    if (entry.kind != Kind::kFree) continue;
    entry.handle = handle;
    entry.kind = kind;
    std::snprintf(entry.path, sizeof entry.path, "%s", path);
    return;
  }
}

// A wide path in the bytes of the A functions' code page, cut to fit.
const char* Narrow(LPCWSTR path, char* room, int size) {
  if (WideCharToMultiByte(AreFileApisANSI() != 0 ? CP_ACP : CP_OEMCP, 0, path, -1, room, size,
                          nullptr, nullptr) == 0) {
    room[0] = '\0';
  }
  return room;
}

// CreateFile opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
Kind KindOfOpen(DWORD flags) {
  return (flags & FILE_FLAG_BACKUP_SEMANTICS) != 0 ? Kind::kDirectory : Kind::kFile;
}

bool IsStandardOutput(HANDLE handle) { return handle == GetStdHandle(STD_OUTPUT_HANDLE); }

}  // namespace

extern "C" {

HANDLE WINAPI __wrap_CreateFileA(LPCSTR path, DWORD access, DWORD share,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                 HANDLE model) {
  if (Fails(kCreateFileA, path)) return INVALID_HANDLE_VALUE;
  const HANDLE handle =
      __real_CreateFileA(path, access, share, security, disposition, flags, model);
  Remember(handle, KindOfOpen(flags), path);
  return handle;
}

HANDLE WINAPI __wrap_CreateFileW(LPCWSTR path, DWORD access, DWORD share,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                 HANDLE model) {
  char narrow[kPathRoom];
  if (Fails(kCreateFileW, Narrow(path, narrow, sizeof narrow))) return INVALID_HANDLE_VALUE;
  const HANDLE handle =
      __real_CreateFileW(path, access, share, security, disposition, flags, model);
  Remember(handle, KindOfOpen(flags), narrow);
  return handle;
}

BOOL WINAPI __wrap_ReadFile(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD got,
                            LPOVERLAPPED overlapped) {
  if (Find(handle, Kind::kFile) != nullptr && Fails(kReadFile, NameOf(handle))) return FALSE;
  return __real_ReadFile(handle, buffer, size, got, overlapped);
}

BOOL WINAPI __wrap_GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) {
  if (Find(handle, Kind::kFile) != nullptr && Fails(kGetFileSizeEx, NameOf(handle))) return FALSE;
  return __real_GetFileSizeEx(handle, size);
}

BOOL WINAPI __wrap_SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER moved_to,
                                    DWORD method) {
  if (Find(handle, Kind::kFile) != nullptr && Fails(kSetFilePointerEx, NameOf(handle))) {
    return FALSE;
  }
  return __real_SetFilePointerEx(handle, distance, moved_to, method);
}

BOOL WINAPI __wrap_CloseHandle(HANDLE handle) {
  Open* entry = Find(handle, Kind::kFile);
  if (entry == nullptr) entry = Find(handle, Kind::kDirectory);
  if (entry == nullptr) return __real_CloseHandle(handle);
  const bool fails = Fails(kCloseHandle, entry->path);
  const DWORD error = GetLastError();
  entry->kind = Kind::kFree;
  const BOOL closed = __real_CloseHandle(handle);
  if (!fails) return closed;
  SetLastError(error);
  return FALSE;
}

HANDLE WINAPI __wrap_FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
  if (Fails(kFindFirstFileA, pattern)) return INVALID_HANDLE_VALUE;
  const HANDLE search = __real_FindFirstFileA(pattern, found);
  Remember(search, Kind::kSearch, pattern);
  return search;
}

HANDLE WINAPI __wrap_FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
  char narrow[kPathRoom];
  if (Fails(kFindFirstFileW, Narrow(pattern, narrow, sizeof narrow))) return INVALID_HANDLE_VALUE;
  const HANDLE search = __real_FindFirstFileW(pattern, found);
  Remember(search, Kind::kSearch, narrow);
  return search;
}

BOOL WINAPI __wrap_FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA found) {
  if (Fails(kFindNextFileA, NameOf(search))) return FALSE;
  return __real_FindNextFileA(search, found);
}

BOOL WINAPI __wrap_FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW found) {
  if (Fails(kFindNextFileW, NameOf(search))) return FALSE;
  return __real_FindNextFileW(search, found);
}

BOOL WINAPI __wrap_FindClose(HANDLE search) {
  Open* entry = Find(search, Kind::kSearch);
  const bool fails = Fails(kFindClose, entry != nullptr ? entry->path : "?");
  const DWORD error = GetLastError();
  if (entry != nullptr) entry->kind = Kind::kFree;
  const BOOL closed = __real_FindClose(search);
  if (!fails) return closed;
  SetLastError(error);
  return FALSE;
}

BOOL WINAPI __wrap_GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) {
  if (Fails(kGetFileInformationByHandle, NameOf(handle))) return FALSE;
  return __real_GetFileInformationByHandle(handle, info);
}

// A failing GetFileType says FILE_TYPE_UNKNOWN with the error set.
DWORD WINAPI __wrap_GetFileType(HANDLE handle) {
  if (Fails(kGetFileType, NameOf(handle))) return FILE_TYPE_UNKNOWN;
  if (IsStandardOutput(handle) && TheState().console) return FILE_TYPE_CHAR;
  return __real_GetFileType(handle);
}

BOOL WINAPI __wrap_GetConsoleMode(HANDLE handle, LPDWORD mode) {
  if (IsStandardOutput(handle) && Ready().console) {
    *mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    return TRUE;
  }
  return __real_GetConsoleMode(handle, mode);
}

BOOL WINAPI __wrap_WriteFile(HANDLE handle, LPCVOID bytes, DWORD size, LPDWORD written,
                             LPOVERLAPPED overlapped) {
  if (IsStandardOutput(handle) && Fails(kWriteFile, size)) return FALSE;
  return __real_WriteFile(handle, bytes, size, written, overlapped);
}

}  // extern "C"

// Every allocation of the tool goes through these; the failing one throws
// as a full heap would. The aligned forms take _aligned_malloc's memory,
// which only _aligned_free may free.
void* operator new(std::size_t size) {
  if (Fails(kNew, size)) throw std::bad_alloc();
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* operator new[](std::size_t size) { return operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
  if (Fails(kNew, size)) throw std::bad_alloc();
  void* memory = _aligned_malloc(size == 0 ? 1 : size, static_cast<std::size_t>(alignment));
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t /*alignment*/) noexcept {
  _aligned_free(memory);
}
void operator delete[](void* memory, std::align_val_t /*alignment*/) noexcept {
  _aligned_free(memory);
}
void operator delete(void* memory, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
  _aligned_free(memory);
}
void operator delete[](void* memory, std::size_t /*size*/,
                       std::align_val_t /*alignment*/) noexcept {
  _aligned_free(memory);
}
