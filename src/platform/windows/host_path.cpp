#include "platform/windows/host_path.h"

namespace tokensurvey {
namespace {

// The code page the A functions convert names with.
UINT FileApiCodePage() { return AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

Status WidenPath(const std::string& path, std::wstring* wide) {
  const UINT code_page = FileApiCodePage();
  const int size = static_cast<int>(path.size());
  const int length = MultiByteToWideChar(code_page, 0, path.data(), size, nullptr, 0);
  if (length == 0 && size != 0) return Status::Error(static_cast<int>(GetLastError()));
  wide->resize(static_cast<std::size_t>(length));
  MultiByteToWideChar(code_page, 0, path.data(), size, wide->data(), length);
  return Status::Ok();
}

Status AbsoluteWidePath(const std::wstring& path, std::wstring* absolute) {
  DWORD capacity = static_cast<DWORD>(path.size()) + MAX_PATH;
  for (;;) {
    absolute->resize(capacity);
    const DWORD length = GetFullPathNameW(path.c_str(), capacity, absolute->data(), nullptr);
    if (length == 0) return Status::Error(static_cast<int>(GetLastError()));
    if (length < capacity) {
      absolute->resize(length);
      return Status::Ok();
    }
    capacity = length;  // too small: length is the size needed
  }
}

// "\\?\" turns off the A functions' path rewriting and their length limit;
// a network path "\\server\share" becomes "\\?\UNC\server\share".
std::wstring AddLongPrefix(const std::wstring& absolute) {
  if (absolute.rfind(L"\\\\?\\", 0) == 0 || absolute.rfind(L"\\\\.\\", 0) == 0) return absolute;
  if (absolute.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);
  return L"\\\\?\\" + absolute;
}

// Whether the A functions take the path: short enough as given and once the
// working directory is put in front of it.
bool FitsShortForm(const std::string& path, std::size_t extra) {
  if (path.size() + extra >= MAX_PATH) return false;
  char absolute[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, absolute, nullptr);
  return length != 0 && length + extra < MAX_PATH;
}

}  // namespace

Status PrepareHostPath(const std::string& path, std::size_t extra, Win32Path* prepared) {
  prepared->narrow = path;
  prepared->wide = !FitsShortForm(path, extra);
  if (!prepared->wide) return Status::Ok();
  std::wstring wide;
  Status status = WidenPath(path, &wide);
  if (!status.ok()) return status;
  std::wstring absolute;
  status = AbsoluteWidePath(wide, &absolute);
  if (!status.ok()) return status;
  prepared->long_form = AddLongPrefix(absolute);
  return Status::Ok();
}

HANDLE OpenHostPath(const Win32Path& path, DWORD access, DWORD flags) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (path.wide) {
    return CreateFileW(path.long_form.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags,
                       nullptr);
  }
  return CreateFileA(path.narrow.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags,
                     nullptr);
}

std::string NarrowName(const wchar_t* name) {
  const UINT code_page = FileApiCodePage();
  const int length = WideCharToMultiByte(code_page, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(code_page, 0, name, -1, narrow.data(), length, nullptr, nullptr);
  narrow.pop_back();  // the terminating NUL
  return narrow;
}

}  // namespace tokensurvey
