#include "input/file_collection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/io_failure.h"

namespace tokensurvey {
namespace {

constexpr std::size_t kNotListed = static_cast<std::size_t>(-1);

unsigned char UpperAscii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

// Compares names as if a-z were A-Z: negative, zero or positive.
int CompareUpperCased(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = UpperAscii(a[i]);
    const unsigned char y = UpperAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Where the first count bytes of a and b first differ (count if nowhere),
// eight bytes at a time.
std::size_t FirstDifference(const char* a, const char* b, std::size_t count) {
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= count; i += sizeof(std::uint64_t)) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (x != y) {
      const std::uint64_t differ = x ^ y;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                 : std::countl_zero(differ);
      return i + static_cast<std::size_t>(bit) / 8;
    }
  }
  while (i < count && a[i] == b[i]) ++i;
  return i;
}

// An entry with the first eight bytes of its name upper-cased, the first
// in the highest byte and a short name padded with zeros, which no name
// holds: entries whose keys differ are in the order of their keys, so the
// sort compares names only where those bytes are the same. A file's entry
// also says the first of the walk's kinds it is of, so that its name is
// matched against no pattern twice.
struct KeyedEntry {
  std::uint64_t key;
  DirectoryEntry entry;
  std::uint32_t first_kind = 0;
};

// The eight bytes upper-cased at once: a byte gets 0x20 off where it is
// below 0x80, at least 'a' and at most 'z'.
std::uint64_t UpperAsciiBytes(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x80 * kOnes;
  const std::uint64_t low7 = bytes & ~kHigh;
  const std::uint64_t from_a = low7 + (0x80 - 'a') * kOnes;      // high bit: at least 'a'
  const std::uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;  // high bit: above 'z'
  const std::uint64_t lower = from_a & ~past_z & ~bytes & kHigh;
  return bytes - (lower >> 2);
}

std::uint64_t SortKeyOf(std::string_view name) {
  std::uint64_t bytes = 0;
  // A copy of a size known when compiled is one load, and most names the
  // walk keys have eight bytes or more.
  if (name.size() >= sizeof bytes) {
    std::memcpy(&bytes, name.data(), sizeof bytes);
  } else {
    std::memcpy(&bytes, name.data(), name.size());
  }
  bytes = UpperAsciiBytes(bytes);
  if constexpr (std::endian::native == std::endian::big) return bytes;
  // The first byte to the top (compilers make one byte swap of it).
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < sizeof bytes; ++i) key |= ((bytes >> (8 * i)) & 0xff) << (56 - 8 * i);
  return key;
}

void SortKeyed(const DirectoryListing& listing, std::vector<KeyedEntry>& keyed) {
  std::sort(keyed.begin(), keyed.end(), [&listing](const KeyedEntry& a, const KeyedEntry& b) {
    if (a.key != b.key) return a.key < b.key;
    return NameComesFirst(listing.NameOf(a.entry), listing.NameOf(b.entry));
  });
}

// The directories the walk has taken, by identity, in a table of open
// addressing: one array of slots for the whole walk, where a set of nodes
// would cost an allocation for each directory. A free slot holds the one
// identity no slot can then stand for, which is kept apart.
class TakenDirectories {
 public:
  // Adds id; false when it was there already.
  bool Add(const DirectoryId& id) {
    if (id == kFree) return !std::exchange(free_id_taken_, true);
    if (4 * (count_ + 1) > 3 * slots_.size()) Grow();
    DirectoryId& slot = SlotOf(id);
    if (slot == id) return false;
    slot = id;
    ++count_;
    return true;
  }

 private:
  static constexpr DirectoryId kFree = {UINT64_MAX, UINT64_MAX};

  // The slot that holds id, or the free one where it would go.
  DirectoryId& SlotOf(const DirectoryId& id) {
    const std::uint64_t hash =
        (id.index ^ id.volume * 0xC2B2AE3D27D4EB4FULL) * 0x9E3779B97F4A7C15ULL;
    const std::size_t mask = slots_.size() - 1;
    for (auto at = static_cast<std::size_t>(hash >> 32) & mask;; at = (at + 1) & mask) {
      DirectoryId& slot = slots_[at];
      if (slot == id || slot == kFree) return slot;
    }
  }

  void Grow() {
    std::vector<DirectoryId> old(std::max<std::size_t>(256, 2 * slots_.size()), kFree);
    old.swap(slots_);
    for (const DirectoryId& id : old) {
      if (id != kFree) SlotOf(id) = id;
    }
  }

  std::vector<DirectoryId> slots_;  // a power of two of them, at most three quarters taken
  std::size_t count_ = 0;
  bool free_id_taken_ = false;
};

// The text after the "*" of a pattern, upper-cased: the walk does it once
// for each kind, not for every file it matches.
std::string UpperSuffixOf(std::string_view pattern) {
  std::string suffix(pattern.substr(1));
  for (char& c : suffix) c = static_cast<char>(UpperAscii(c));
  return suffix;
}

std::vector<std::string> UpperSuffixesOf(std::span<const FileKind> kinds) {
  std::vector<std::string> suffixes;
  for (const FileKind& kind : kinds) suffixes.push_back(UpperSuffixOf(kind.pattern));
  return suffixes;
}

// Whether name ends in suffix, upper-cased, ignoring ASCII letter case.
bool EndsWithUpperSuffix(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  // From the end: names of the other kind differ in their last byte.
  const char* const start = name.data() + (name.size() - suffix.size());
  for (std::size_t i = suffix.size(); i-- > 0;) {
    if (UpperAscii(start[i]) != static_cast<unsigned char>(suffix[i])) return false;
  }
  return true;
}

// The first kind, from first on, whose upper-cased suffix the file name
// ends in, or suffixes.size() when there is none.
std::size_t NextKindOf(std::string_view name, std::span<const std::string> suffixes,
                       std::size_t first) {
  std::size_t kind = first;
  while (kind < suffixes.size() && !EndsWithUpperSuffix(name, suffixes[kind])) ++kind;
  return kind;
}

// A directory on the walk's way down: it stays while its subdirectories'
// subtrees are walked.
struct Frame {
  std::unique_ptr<WalkDirectory> directory;  // open while held, to open its subdirectories from
  DirectoryListing subdirectories;           // in walk order, once its files are listed
  std::size_t next = 0;                      // the next of them to walk
  DirectoryEntry entry;                      // its own name, among the frame above's subdirectories
  std::vector<std::size_t> in_list;          // its index in each kind's list, or kNotListed
};

// The walk's way from the top directory down to the directory it lists.
// Frames are kept when the walk goes back up, so that their buffers serve
// the next directories at that depth.
class WalkWay {
 public:
  WalkWay(const SourcePath& top, std::span<const FileKind> kinds)
      : top_(top), kinds_(kinds), suffixes_(UpperSuffixesOf(kinds)) {
    // Kinds are looked at last byte first: most files of no kind have a
    // last byte none of the kinds' suffixes ends in.
    first_kind_ending_in_.fill(suffixes_.size());
    for (std::size_t kind = suffixes_.size(); kind-- > 0;) {
      for (unsigned byte = 0; byte <= UCHAR_MAX; ++byte) {
        const std::string& suffix = suffixes_[kind];
        if (suffix.empty() ||
            UpperAscii(static_cast<char>(byte)) == static_cast<unsigned char>(suffix.back())) {
          first_kind_ending_in_[byte] = kind;
        }
      }
    }
  }

  std::size_t depth() const { return depth_; }
  Frame& Top() { return *frames_[depth_ - 1]; }

  // A new frame below the top one (or the top directory's frame), for the
  // subdirectory entry names in the top frame.
  Frame& Push(const DirectoryEntry& entry) {
    if (frames_.size() == depth_) frames_.push_back(std::make_unique<Frame>());
    Frame& frame = *frames_[depth_];
    frame.subdirectories.Clear();
    frame.next = 0;
    frame.entry = entry;
    frame.in_list.assign(kinds_.size(), kNotListed);
    ++depth_;
    return frame;
  }

  void Pop() {
    --depth_;
    LetGo(std::move(frames_[depth_]->directory));
    built_depth_ = std::min(built_depth_, depth_);
  }

  // Closes a directory the walk is done with, and keeps it for the host to
  // open the next one in its place: a directory costs no allocation.
  void LetGo(std::unique_ptr<WalkDirectory> directory) {
    if (directory == nullptr) return;
    directory->Close();
    spare_ = std::move(directory);
  }
  // The directory kept for the next open, or none.
  std::unique_ptr<WalkDirectory> TakeSpare() { return std::move(spare_); }

  std::string_view NameAt(std::size_t depth) const {
    return frames_[depth - 1]->subdirectories.NameOf(frames_[depth]->entry);
  }

  // The index in the list of kind of the frame at depth (from 0), added to
  // the list with the frames above it that it lacks: a list holds only the
  // directories its files are in and the ones on their way.
  std::size_t InList(std::size_t kind, std::size_t depth) {
    std::size_t listed = depth + 1;  // the deepest frame, up from depth, in the list
    while (listed > 0 && frames_[listed - 1]->in_list[kind] == kNotListed) --listed;
    FileList& list = *kinds_[kind].list;
    if (listed == 0) {
      frames_[0]->in_list[kind] = list.AddRoot(top_.report, top_.host);
      listed = 1;
    }
    for (; listed <= depth; ++listed) {
      frames_[listed]->in_list[kind] =
          list.AddDirectory(frames_[listed - 1]->in_list[kind], NameAt(listed));
    }
    return frames_[depth]->in_list[kind];
  }

  // The host path of the top frame's subdirectory name, for a directory
  // that is not held: written from the part of the last such path that
  // still holds.
  const std::string& HostPathOf(std::string_view name) {
    if (built_depth_ == 0) {
      host_path_.assign(top_.host);
      host_ends_.assign(1, host_path_.size());
      built_depth_ = 1;
    }
    host_path_.resize(host_ends_[built_depth_ - 1]);
    host_ends_.resize(built_depth_);
    for (; built_depth_ < depth_; ++built_depth_) {
      AppendName(NameAt(built_depth_));
      host_ends_.push_back(host_path_.size());
    }
    AppendName(name);
    return host_path_;
  }

  DirectoryListing& Listing() { return listing_; }
  std::vector<KeyedEntry>& SortBuffer() { return sort_buffer_; }
  std::span<const std::string> Suffixes() const { return suffixes_; }

  // The first kind the file name is of, or Suffixes().size() when none.
  std::size_t FirstKindOf(std::string_view name) const {
    if (name.empty()) return NextKindOf(name, suffixes_, 0);
    const std::size_t first = first_kind_ending_in_[static_cast<unsigned char>(name.back())];
    return first == suffixes_.size() ? first : NextKindOf(name, suffixes_, first);
  }

 private:
  void AppendName(std::string_view name) {
    if (host_path_.back() != kHostPathSeparator) host_path_ += kHostPathSeparator;
    host_path_.append(name);
  }

  const SourcePath& top_;
  std::span<const FileKind> kinds_;
  std::vector<std::string> suffixes_;  // of kinds_, upper-cased
  // For each last byte of a name, the first kind whose suffix may end in it.
  std::array<std::size_t, UCHAR_MAX + 1> first_kind_ending_in_{};
  // Each directory is listed into listing_ and its entries sorted in
  // sort_buffer_, both kept from one directory to the next: a frame keeps
  // only its subdirectories' names.
  DirectoryListing listing_;
  std::vector<KeyedEntry> sort_buffer_;
  // Frames never move, as their names are read across them.
  std::vector<std::unique_ptr<Frame>> frames_;
  std::size_t depth_ = 0;
  std::string host_path_;                 // the last host path written for a directory
  std::vector<std::size_t> host_ends_;    // where the path of each depth ends in it
  std::size_t built_depth_ = 0;           // how many depths of it still hold
  std::unique_ptr<WalkDirectory> spare_;  // closed, for the next open
};

// The entries of listing the walk uses, keyed and sorted into keyed: the
// files of one of the kinds and the subdirectories not hidden by a leading
// ".". Only those are sorted: on the Linux tree a fifth of the entries are
// other files. The order of the rest is the same.
void SortWalkedEntries(const WalkWay& way, const DirectoryListing& listing,
                       std::vector<KeyedEntry>& keyed) {
  keyed.clear();
  for (const DirectoryEntry& e : listing.entries) {
    const std::string_view name = listing.NameOf(e);
    std::size_t kind = 0;
    if (e.kind == EntryKind::kFile) {
      kind = way.FirstKindOf(name);
      if (kind == way.Suffixes().size()) continue;
    } else if (e.kind != EntryKind::kDirectory || name[0] == '.') {
      continue;
    }
    keyed.push_back({SortKeyOf(name), e, static_cast<std::uint32_t>(kind)});
  }
  SortKeyed(listing, keyed);
}

// The files of keyed, entries of listing, go to the lists of their kinds,
// in order; the subdirectories to the top frame's, in walk order.
void ListSortedEntries(WalkWay& way, const DirectoryListing& listing,
                       const std::vector<KeyedEntry>& keyed, std::span<const FileKind> kinds) {
  Frame& frame = way.Top();
  const std::size_t depth = way.depth() - 1;
  std::vector<std::size_t>& in_list = frame.in_list;
  const auto add = [&](std::size_t kind, std::string_view name) {
    // Looked up the way down once for each list, at the first file it gets.
    if (in_list[kind] == kNotListed) way.InList(kind, depth);
    kinds[kind].list->AddFile(in_list[kind], name);
  };
  for (const KeyedEntry& k : keyed) {
    if (k.entry.kind == EntryKind::kDirectory) {
      frame.subdirectories.Add(listing.NameOf(k.entry), EntryKind::kDirectory);
      continue;
    }
    const std::string_view name = listing.NameOf(k.entry);
    add(k.first_kind, name);
    for (std::size_t kind = NextKindOf(name, way.Suffixes(), k.first_kind + 1); kind < kinds.size();
         kind = NextKindOf(name, way.Suffixes(), kind + 1)) {
      add(kind, name);
    }
  }
}

// Lists the directory just opened into a new frame of way: its files go to
// their lists, and the frame keeps its subdirectories in walk order. The
// frame is left for a directory that has none or cannot be read.
void Enter(HostFiles& host, WalkWay& way, const DirectoryEntry& entry,
           std::unique_ptr<WalkDirectory> directory, std::span<const FileKind> kinds) {
  Frame& frame = way.Push(entry);
  DirectoryListing& listing = way.Listing();
  const Status listed = host.ListDirectory(*directory, &listing);
  if (!listed.ok()) {
    way.Pop();
    way.LetGo(std::move(directory));
    RaiseIfShortOfResources(listed);
    return;
  }
  SortWalkedEntries(way, listing, way.SortBuffer());
  ListSortedEntries(way, listing, way.SortBuffer(), kinds);
  if (frame.subdirectories.entries.empty()) {
    way.Pop();
    way.LetGo(std::move(directory));
    return;
  }
  host.HoldDirectory(*directory);
  frame.directory = std::move(directory);
}

}  // namespace

bool NameComesFirst(std::string_view a, std::string_view b) {
  // Names mostly differ in a byte that differs upper-cased too: the first
  // differing byte is found before any is upper-cased.
  const std::size_t common = std::min(a.size(), b.size());
  const std::size_t i = FirstDifference(a.data(), b.data(), common);
  if (i == common) return a.size() < b.size();
  const unsigned char x = UpperAscii(a[i]);
  const unsigned char y = UpperAscii(b[i]);
  if (x != y) return x < y;
  // The names differ first in a letter's case, which decides only when they
  // are equal upper-cased.
  const int order = CompareUpperCased(a.substr(i + 1), b.substr(i + 1));
  if (order != 0) return order < 0;
  return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  return EndsWithUpperSuffix(name, UpperSuffixOf(pattern));
}

void SortEntries(DirectoryListing& listing) {
  std::vector<KeyedEntry> keyed;
  for (const DirectoryEntry& entry : listing.entries) {
    keyed.push_back({SortKeyOf(listing.NameOf(entry)), entry});
  }
  SortKeyed(listing, keyed);
  for (std::size_t i = 0; i < keyed.size(); ++i) listing.entries[i] = keyed[i].entry;
}

void CollectFiles(HostFiles& host, const SourcePath& directory, std::span<const FileKind> kinds) {
  // The walk keeps its own stack rather than recursing, so no tree is too
  // deep for it, and takes each directory once by its identity, which
  // bounds it by the number of distinct directories however many links
  // lead to them. A directory is opened from its parent's descriptor while
  // the parent is held, so its name is the only link resolved; the parent
  // is let go once its last subdirectory is open, so a chain of single
  // subdirectories holds one or two descriptors however deep it goes.
  WalkWay way(directory, kinds);
  TakenDirectories visited;
  std::unique_ptr<WalkDirectory> top;
  DirectoryId id;
  const Status opened = host.OpenDirectory(directory.host, &top, &id);
  if (!opened.ok()) {
    RaiseIfShortOfResources(opened);
    return;
  }
  visited.Add(id);
  Enter(host, way, {}, std::move(top), kinds);
  while (way.depth() > 0) {
    Frame& parent = way.Top();
    if (parent.next == parent.subdirectories.entries.size()) {
      way.Pop();
      continue;
    }
    const DirectoryEntry entry = parent.subdirectories.entries[parent.next++];
    const std::string_view name = parent.subdirectories.NameOf(entry);
    std::unique_ptr<WalkDirectory> child = way.TakeSpare();
    const Status status = parent.directory->IsOpen()
                              ? host.OpenSubdirectory(*parent.directory, name, &child, &id)
                              : host.OpenDirectory(way.HostPathOf(name), &child, &id);
    if (parent.next == parent.subdirectories.entries.size()) way.LetGo(std::move(parent.directory));
    if (!status.ok()) {
      way.LetGo(std::move(child));
      RaiseIfShortOfResources(status);
      continue;
    }
    if (!visited.Add(id)) {
      way.LetGo(std::move(child));  // closed unread
      continue;
    }
    Enter(host, way, entry, std::move(child), kinds);
  }
}

void CollectFiles(HostFiles& host, FileList& list, const SourcePath& directory,
                  std::string_view pattern) {
  const FileKind kind{pattern, &list};
  CollectFiles(host, directory, std::span<const FileKind>(&kind, 1));
}

}  // namespace tokensurvey
