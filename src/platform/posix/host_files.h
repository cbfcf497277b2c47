// The POSIX host: the tree on disk through descriptors, files opened from
// their directory and, on Linux, read ahead of their turn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host_files.h"
#include "platform/posix/host_state.h"

namespace tokensurvey {

// A file open on a descriptor; none for a file passed over, which reads as
// empty.
class PosixSourceFile final : public SourceFile {
 public:
  PosixSourceFile() = default;
  ~PosixSourceFile() override;

  // Takes fd, closing the file it held if it is still open.
  void Open(int fd, std::int64_t unread) {
    if (fd_ >= 0) Close();
    fd_ = fd;
    unread_ = unread;
  }

  Status Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) override;
  Status Stamp(FileStamp* stamp) override;
  Status ReadAgain(const FileStamp& seen, std::uint64_t offset, char* buffer,
                   std::size_t size) override;
  Status Close() override;

 private:
  int fd_ = -1;
  // The bytes before the end the host saw when it opened the file, less
  // those read since: no read goes past them, and the read which would only
  // find the end is not made. -1 for a file the host makes as it is read,
  // whose size reads as 0: it is read to its end.
  std::int64_t unread_ = 0;
};

class PosixHostFiles final : public HostFiles {
 public:
  PosixHostFiles() = default;

  Status OpenDirectory(const std::string& host_path, std::unique_ptr<WalkDirectory>* directory,
                       DirectoryId* id) override;
  Status OpenSubdirectory(const WalkDirectory& parent, std::string_view name,
                          std::unique_ptr<WalkDirectory>* directory, DirectoryId* id) override;
  Status ListDirectory(WalkDirectory& directory, DirectoryListing* listing) override;
  void HoldDirectory(WalkDirectory& directory) override;
  Status OpenFile(std::string_view host_path, std::unique_ptr<SourceFile>* file) override;
  void PassOver(FileId report_file) override { passed_over_.Name(report_file); }
  bool OpenAhead(std::string_view host_path) override;

 private:
  HostState state_;
  PassedOverFile passed_over_;
};

}  // namespace tokensurvey
