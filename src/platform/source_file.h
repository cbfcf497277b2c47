// A source file opened for reading in large blocks, by HostFiles::OpenFile.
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

  std::intptr_t handle_ = -1;  // file descriptor or HANDLE
};

}  // namespace tokensurvey
