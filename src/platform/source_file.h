// A source file opened for reading in large blocks, by HostFiles::OpenFile,
// which hands it to its one owner. Each host has its own, behind this
// interface: one virtual call per block read, so a run over memory and one
// over a disk share the reader. A file the host passes over (one that is no
// longer a regular file, or the file the report is written to) is open as an
// empty file. A file is read to the size it had when it was opened (or, at
// the latest, when its first block was read), never further: bytes written
// to it since (a report fed back into the tree through a pipe, say) are not
// the tree as it stood, and could make the run endless.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/status.h"

namespace tokensurvey {

// What says that a file's bytes are still those read before: its size and
// the time it was last written, in the host's own units.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};

// The host's error number for a file that changed while it was read (POSIX
// ESTALE, Windows ERROR_FILE_INVALID): none that reads like a failing disk,
// for the disk is sound and the file merely being written.
int FileChangedError();

class SourceFile {
 public:
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  virtual ~SourceFile() = default;  // closes a file still open, ignoring errors

  // Reads up to capacity bytes; *bytes_read is 0 only at the end of the file
  // (or at the size it had when it was opened, or its first block read).
  virtual Status Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) = 0;
  // The file's stamp where its bytes can be read again at their offsets (a
  // regular file); a size of 0 where they cannot, or where the host gives a
  // size of 0 for a file that has bytes (as Linux does for those under /proc).
  virtual Status Stamp(FileStamp* stamp) = 0;
  // Reads exactly size bytes from offset again, leaving where Read goes on
  // unchanged, from a file whose stamp was seen as it was read: fails with
  // the host's error for a file changed under its reader (FileChangedError)
  // when the stamp differs before or after the read, or the file now ends
  // before the bytes. So bytes read again are the ones read first, or the
  // run ends, never with bytes its first read did not see.
  virtual Status ReadAgain(const FileStamp& seen, std::uint64_t offset, char* buffer,
                           std::size_t size) = 0;
  virtual Status Close() = 0;

 protected:
  SourceFile() = default;
};

}  // namespace tokensurvey
