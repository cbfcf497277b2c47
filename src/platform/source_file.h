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
  Status Close();

 private:
  friend class HostFiles;

  std::intptr_t handle_ = -1;  // file descriptor or HANDLE
};

}  // namespace tokensurvey
