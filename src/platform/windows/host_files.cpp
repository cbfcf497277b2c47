#include "platform/windows/host_files.h"

#include <memory>
#include <utility>

#include "platform/windows/file_id.h"
#include "platform/windows/host_path.h"
#include "platform/windows/unique_handle.h"

namespace tokensurvey {

const char kHostSourceRoot[] = "..\\Source";
const char kHostPathSeparator = '\\';

namespace {

Status LastError() { return Status::Error(static_cast<int>(GetLastError())); }

bool IsDotOrDotDot(const std::string& name) { return name == "." || name == ".."; }

// Junctions and links to directories carry the directory attribute too, so
// they are walked like the directories they lead to; everything else is a
// file, to be opened when its name matches.
void AddEntry(const std::string& name, DWORD attributes, DirectoryListing* listing) {
  if (IsDotOrDotDot(name)) return;
  const EntryKind kind =
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kDirectory : EntryKind::kFile;
  listing->Add(name, kind);
}

// The volume serial number and file index name the directory itself, not the
// path to it, so a walk through a junction or link back up is noticed.
Status IdentifyDirectory(const Win32Path& path, DirectoryId* id) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFile open a directory; it
  // follows junctions and links to what they lead to.
  const UniqueHandle handle(OpenHostPath(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS));
  if (handle.get() == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) return LastError();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Status::Error(ERROR_DIRECTORY);
  }
  *id = IdOf(info);
  return Status::Ok();
}

// A search's end, or the search failing, as a status.
Status EndOfSearch() {
  const DWORD error = GetLastError();
  return error == ERROR_NO_MORE_FILES ? Status::Ok() : Status::Error(static_cast<int>(error));
}

std::string SearchPattern(const std::string& directory) {
  const char last = directory.empty() ? '\\' : directory.back();
  return directory + (last == '\\' || last == '/' ? "*" : "\\*");
}

// FindFirstFile fails with ERROR_FILE_NOT_FOUND only when not even "." is
// there, as in the root of a drive: a directory with nothing in it.
Status ListShort(const std::string& directory, DirectoryListing* listing) {
  WIN32_FIND_DATAA found{};
  const UniqueFind search(FindFirstFileA(SearchPattern(directory).c_str(), &found));
  if (search.get() == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? Status::Ok() : LastError();
  }
  do {
    AddEntry(found.cFileName, found.dwFileAttributes, listing);
  } while (FindNextFileA(search.get(), &found));
  return EndOfSearch();
}

Status ListLong(const std::wstring& directory, DirectoryListing* listing) {
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = directory + (directory.back() == L'\\' ? L"*" : L"\\*");
  const UniqueFind search(FindFirstFileW(pattern.c_str(), &found));
  if (search.get() == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? Status::Ok() : LastError();
  }
  do {
    AddEntry(NarrowName(found.cFileName), found.dwFileAttributes, listing);
  } while (FindNextFileW(search.get(), &found));
  return EndOfSearch();
}

}  // namespace

Status WindowsHostFiles::OpenDirectory(const std::string& host_path,
                                       std::unique_ptr<WalkDirectory>* directory, DirectoryId* id) {
  Win32Path path;
  const Status status = PrepareHostPath(host_path, 2, &path);
  if (!status.ok()) return status;
  auto opened = std::make_unique<WindowsWalkDirectory>();
  opened->path_ = host_path;
  *directory = std::move(opened);
  return IdentifyDirectory(path, id);
}

// No directory is ever held (WalkDirectory::IsOpen), so the walk never asks.
Status WindowsHostFiles::OpenSubdirectory(const WalkDirectory& /*parent*/,
                                          std::string_view /*name*/,
                                          std::unique_ptr<WalkDirectory>* /*directory*/,
                                          DirectoryId* /*id*/) {
  return Status::Error(ERROR_INVALID_HANDLE);
}

Status WindowsHostFiles::ListDirectory(WalkDirectory& directory, DirectoryListing* listing) {
  listing->Clear();
  Win32Path path;
  const Status status =
      PrepareHostPath(static_cast<WindowsWalkDirectory&>(directory).path_, 2, &path);
  if (!status.ok()) return status;
  // Every entry is returned: the walk sorts them and matches the names
  // itself, so the host's order and its short 8.3 names never show.
  return path.wide ? ListLong(path.long_form, listing) : ListShort(path.narrow, listing);
}

// Nothing is held: the directory's subdirectories are opened by path.
void WindowsHostFiles::HoldDirectory(WalkDirectory& /*directory*/) {}

Status WindowsHostFiles::OpenFile(const HostFilePath& host_path,
                                  std::unique_ptr<SourceFile>* file) {
  if (*file == nullptr) *file = std::make_unique<WindowsSourceFile>();
  auto& opened = static_cast<WindowsSourceFile&>(**file);
  const auto passed_over = [&opened] {
    opened.Open(INVALID_HANDLE_VALUE, 0);  // open as an empty file
    return Status::Ok();
  };
  Win32Path path;
  const Status status = PrepareHostPath(host_path.Whole(), 0, &path);
  if (!status.ok()) return status;
  UniqueHandle handle(OpenHostPath(path, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN));
  if (handle.get() == INVALID_HANDLE_VALUE) {
    const Status failed = LastError();
    // A directory put in the file's place cannot be opened as a file.
    DirectoryId ignored;
    return IdentifyDirectory(path, &ignored).ok() ? passed_over() : failed;
  }
  // A device or pipe in the file's place (a name such as "con.h" reaches
  // one too) could be read for ever; only files on disk are read. A type
  // that could not be asked is a failure, not a device: FILE_TYPE_UNKNOWN
  // with an error set.
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle.get());
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return LastError();
  if (type != FILE_TYPE_DISK) return passed_over();
  if (passed_over_.IsNamed()) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info)) return LastError();
    if (passed_over_.Is(IdOf(info))) return passed_over();
  }
  // The size at open bounds the read: what is written to the file since is
  // not the tree as it stood.
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle.get(), &size)) return LastError();
  opened.Open(handle.release(), size.QuadPart);
  return Status::Ok();
}

// Windows reads nothing ahead: one file is open at a time.
AheadOutcome WindowsHostFiles::OpenAhead(const HostFilePath& /*host_path*/) {
  return AheadOutcome::kNotTaken;
}

}  // namespace tokensurvey
