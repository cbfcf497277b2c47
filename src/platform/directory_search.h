// What a listing of one directory of the source tree says (HostFiles does
// the listing). The walk decides order, matching and recursion itself; the
// host only says what entries there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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

// A directory's entries, their names in one buffer: a listing costs two
// allocations however many entries it has, and sorting moves small entries,
// not strings. A host may read the names into the buffer itself (Reserve,
// Take, AddTaken), so that bytes of its own may lie between them and a name
// is never copied; the buffer grows as it must and is never cleared, so
// that a listing kept from one directory to the next costs no allocation.
class DirectoryListing {
 public:
  std::vector<DirectoryEntry> entries;

  std::string_view NameOf(const DirectoryEntry& entry) const {
    return {names_.get() + entry.name_begin, entry.name_size};
  }
  void Add(std::string_view name, EntryKind kind) {
    char* const at = Reserve(name.size());
    if (!name.empty()) std::memcpy(at, name.data(), name.size());
    Take(name.size());
    AddTaken(at, name.size(), kind);
  }
  void Clear() {
    size_ = 0;
    entries.clear();
  }

  // Where size bytes may be written after the listing's own, uninitialized
  // (a page of it is touched only once written), until the next Reserve.
  char* Reserve(std::size_t size) {
    if (capacity_ - size_ < size) Grow(size);
    return names_.get() + size_;
  }
  // Makes the first count bytes written where Reserve said the listing's own.
  void Take(std::size_t count) { size_ += count; }
  // Adds the entry whose name is the size bytes at name, which the listing
  // has taken.
  void AddTaken(const char* name, std::size_t size, EntryKind kind) {
    entries.push_back(
        {static_cast<std::uint32_t>(name - names_.get()), static_cast<std::uint32_t>(size), kind});
  }

 private:
  void Grow(std::size_t size);

  std::unique_ptr<char[]> names_;
  std::size_t size_ = 0;      // the bytes taken
  std::size_t capacity_ = 0;  // of names_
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
