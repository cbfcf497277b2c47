// What a listing of one directory of the source tree says (HostFiles does
// the listing). The walk decides order, matching and recursion itself; the
// host only says what entries there are.
#pragma once

#include <cstdint>
#include <string>

namespace tokensurvey {

enum class EntryKind {
  kFile,       // a regular file, a link to one, or a link that leads nowhere
  kDirectory,  // a directory or a link to one
  kOther,      // FIFOs, sockets, devices: opening them could block or never end
};

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
};

// Identifies a file or directory however it was reached (device and inode,
// or volume serial and file index), so a walk through links can tell a
// directory it has walked already, and the pass the file the report goes to.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};
using DirectoryId = FileId;

// How the host spells the source root and joins a directory and a name.
extern const char kHostSourceRoot[];
extern const char kHostPathSeparator;

}  // namespace tokensurvey
