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

// Identifies a directory however it was reached, so a walk through links can
// tell when it comes back to a directory it is already inside.
struct DirectoryId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const DirectoryId&) const = default;
};

// How the host spells the source root and joins a directory and a name.
extern const char kHostSourceRoot[];
extern const char kHostPathSeparator;

}  // namespace tokensurvey
