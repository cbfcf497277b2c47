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

// How far a file is read: kToItsEnd, or a count of bytes.
inline constexpr std::int64_t kToItsEnd = -1;

// A file open on a descriptor; none for a file passed over, which reads as
// empty.
class PosixSourceFile final : public SourceFile {
 public:
  PosixSourceFile() = default;
  ~PosixSourceFile() override;

  // Takes fd, to be read to unread bytes (kToItsEnd: to its end), closing
  // the file it held if it is still open.
  void Open(int fd, std::int64_t unread) {
    if (fd_ >= 0) Close();
    fd_ = fd;
    unread_ = unread;
  }

  // Takes fd, a listed file of a plain file system (plain_file_system.h)
  // that had no fstat: its first read tells. A read shorter than the block
  // met the end, so the file is that block, whatever it is; any other first
  // read asks fstat, and what is no regular file, or is the file passed
  // over, is read as empty, its bytes read so far dropped.
  void OpenUnsized(int fd, const PassedOverFile& passed_over) {
    Open(fd, kUnsized);
    passed_over_ = &passed_over;
  }

  Status Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) override;
  Status Stamp(FileStamp* stamp) override;
  Status ReadAgain(const FileStamp& seen, std::uint64_t offset, char* buffer,
                   std::size_t size) override;
  Status Close() override;

 private:
  static constexpr std::int64_t kUnsized = -2;

  [[gnu::noinline]] Status TellFirstRead(std::int64_t n, int error, std::size_t* bytes_read);

  int fd_ = -1;
  // The bytes before the end the host saw when it opened the file (or at
  // its first read, for a file opened unsized), less those read since: no
  // read goes past them, and the read which would only find the end is not
  // made. kToItsEnd for a file the host makes as it is read, whose size
  // reads as 0: it is read to its end. kUnsized until the first read of a
  // file opened unsized.
  std::int64_t unread_ = 0;
  const PassedOverFile* passed_over_ = nullptr;
};

// How far to read the regular file open on fd, of size bytes by its fstat:
// its size, but to its end where the kernel makes a file as it is read and
// gives it a size of 0.
std::int64_t ReadBoundOf(int fd, std::int64_t size);

class PosixHostFiles final : public HostFiles {
 public:
  PosixHostFiles() = default;

  Status OpenDirectory(const std::string& host_path, std::unique_ptr<WalkDirectory>* directory,
                       DirectoryId* id) override;
  Status OpenSubdirectory(const WalkDirectory& parent, std::string_view name,
                          std::unique_ptr<WalkDirectory>* directory, DirectoryId* id) override;
  Status ListDirectory(WalkDirectory& directory, DirectoryListing* listing) override;
  void HoldDirectory(WalkDirectory& directory) override;
  // A file of a tree the walk vouched for (TreeFileSystems, host_state.h)
  // opens without an fstat, and its first read tells what it is: there a
  // FIFO that holds bytes, or a device that gives less than a block at
  // once, put in a listed file's place since the listing, reads as a file
  // of those bytes. Anything else not a regular file reads as empty.
  Status OpenFile(const HostFilePath& host_path, std::unique_ptr<SourceFile>* file) override;
  void PassOver(FileId report_file) override;
  AheadOutcome OpenAhead(const HostFilePath& host_path) override;

 private:
  [[gnu::noinline]] Status OpenOtherwise(const HostFilePath& host_path, int opened_ahead,
                                         const RegularFile& known, PosixSourceFile& opened);

  HostState state_;
  PassedOverFile passed_over_;
};

}  // namespace tokensurvey
