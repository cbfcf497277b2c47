// The Windows host: the tree on disk through Win32 handles, by path, long
// paths through "\\?\".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host_files.h"
#include "platform/windows/host_state.h"

namespace tokensurvey {

// A file open on a handle; none for a file passed over, which reads as
// empty.
class WindowsSourceFile final : public SourceFile {
 public:
  WindowsSourceFile();
  ~WindowsSourceFile() override;

  // Takes handle, closing the file it held if it is still open.
  void Open(void* handle, std::int64_t unread);

  Status Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) override;
  Status Stamp(FileStamp* stamp) override;
  Status ReadAgain(const FileStamp& seen, std::uint64_t offset, char* buffer,
                   std::size_t size) override;
  Status Close() override;

 private:
  void* handle_;  // a HANDLE, INVALID_HANDLE_VALUE for none
  // The bytes before the end the host saw when it opened the file, less
  // those read since: no read goes past them.
  std::int64_t unread_ = 0;
};

class WindowsHostFiles final : public HostFiles {
 public:
  WindowsHostFiles() = default;

  Status OpenDirectory(const std::string& host_path, std::unique_ptr<WalkDirectory>* directory,
                       DirectoryId* id) override;
  Status OpenSubdirectory(const WalkDirectory& parent, std::string_view name,
                          std::unique_ptr<WalkDirectory>* directory, DirectoryId* id) override;
  Status ListDirectory(WalkDirectory& directory, DirectoryListing* listing) override;
  void HoldDirectory(WalkDirectory& directory) override;
  Status OpenFile(const HostFilePath& host_path, std::unique_ptr<SourceFile>* file) override;
  void PassOver(FileId report_file) override { passed_over_.Name(report_file); }
  AheadOutcome OpenAhead(const HostFilePath& host_path) override;

 private:
  PassedOverFile passed_over_;
};

}  // namespace tokensurvey
