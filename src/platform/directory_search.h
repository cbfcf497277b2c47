// What a listing of one directory of the source tree says (HostFiles does
// the listing). The walk decides order, matching and recursion itself; the
// host only says what entries there are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tokensurvey {

enum class EntryKind {
  kFile,       // a regular file, a link to one, or a link that leads nowhere
  kDirectory,  // a directory or a link to one
  kOther,      // FIFOs, sockets, devices: opening them could block or never end
};

// One entry of a listing: where its name lies in the listing's names.
struct DirectoryEntry {
  std::uint32_t name_begin = 0;
  std::uint32_t name_size = 0;
  EntryKind kind = EntryKind::kOther;
};

// A directory's entries, their names side by side in one buffer: a listing
// costs two allocations however many entries it has, and sorting moves
// small entries, not strings.
struct DirectoryListing {
  std::string names;
  std::vector<DirectoryEntry> entries;

  std::string_view NameOf(const DirectoryEntry& entry) const {
    return std::string_view(names).substr(entry.name_begin, entry.name_size);
  }
  void Add(std::string_view name, EntryKind kind) {
    entries.push_back(
        {static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size()), kind});
    names.append(name);
  }
  void Clear() {
    names.clear();
    entries.clear();
  }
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
