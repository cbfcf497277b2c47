// A source file opened for reading in large blocks. The scans keep one open
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace tokensurvey {

class SourceFile {
 public:
  SourceFile() = default;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  ~SourceFile();  // closes a file still open, ignoring errors

  Status Open(const std::string& host_path);
  // Reads up to capacity bytes; *bytes_read is 0 only at the end of the file.
  Status Read(char* buffer, std::size_t capacity, std::size_t* bytes_read);
  Status Close();

 private:
  std::intptr_t handle_ = -1;  // file descriptor or HANDLE
};

}  // namespace tokensurvey
