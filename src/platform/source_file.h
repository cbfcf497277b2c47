// A source file opened for reading in large blocks, by HostFiles::OpenFile.
// A file the host passes over (one that is no longer a regular file, or the
// file the report is written to) is open as an empty file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/status.h"

namespace tokensurvey {

class SourceFile {
 public:
  SourceFile() = default;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  ~SourceFile();  // closes a file still open, ignoring errors

  // Reads up to capacity bytes; *bytes_read is 0 only at the end of the file.
  Status Read(char* buffer, std::size_t capacity, std::size_t* bytes_read);
  // Reads exactly size bytes from offset, leaving where Read goes on
  // unchanged; fails also when the file now ends before them.
  Status ReadAt(std::uint64_t offset, char* buffer, std::size_t size);
  // The file's size where its bytes can be read again at their offsets (a
  // regular file); 0 where they cannot, or where the host gives a size of 0
  // for a file that has bytes (as Linux does for those under /proc).
  Status RereadableSize(std::uint64_t* size);
  Status Close();

 private:
  friend class HostFiles;

  std::intptr_t handle_ = -1;  // file descriptor or HANDLE; none for a file passed over
  // The bytes before the end the host saw when it opened the file, less
  // those read since, so that the read which would only find the end is
  // not made; -1 when the host does not know.
  std::int64_t unread_ = -1;
};

}  // namespace tokensurvey
