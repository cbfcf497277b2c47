#include "input/file_collection.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

#include "common/io_failure.h"

namespace tokensurvey {
namespace {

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

bool NameComesFirst(std::string_view a, std::string_view b) {
  const int order = CompareUpperCased(a, b);
  if (order != 0) return order < 0;
  return a < b;  // std::string_view compares bytes unsigned
}

// The directory's path with its separator, ready for a name to be added. A
// report path that already ends in "\" gets no second one.
std::string ReportPrefix(const std::string& directory) {
  return directory.back() == '\\' ? directory : directory + '\\';
}

std::string HostPrefix(const std::string& directory) {
  return directory.back() == kHostPathSeparator ? directory : directory + kHostPathSeparator;
}

struct DirectoryIdHash {
  std::size_t operator()(const DirectoryId& id) const {
    return std::hash<std::uint64_t>()(id.index * 0x9E3779B97F4A7C15ULL ^ id.volume);
  }
};

// Whether the walk uses the entry at all: a directory it enters, or a file
// of one of kinds.
bool IsWalked(const DirectoryEntry& entry, std::span<const FileKind> kinds) {
  if (entry.kind == EntryKind::kDirectory) return entry.name[0] != '.';
  if (entry.kind != EntryKind::kFile) return false;
  return std::any_of(kinds.begin(), kinds.end(), [&entry](const FileKind& kind) {
    return MatchesPattern(entry.name, kind.pattern);
  });
}

// Appends each matching file of one listed directory to its kind's list.
void AppendFiles(const std::vector<DirectoryEntry>& entries, std::string_view report_prefix,
                 std::string_view host_prefix, std::span<const FileKind> kinds) {
  for (const DirectoryEntry& entry : entries) {
    if (entry.kind != EntryKind::kFile) continue;
    for (const FileKind& kind : kinds) {
      if (MatchesPattern(entry.name, kind.pattern)) {
        kind.list->AppendFileOf(report_prefix, host_prefix, entry.name);
      }
    }
  }
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  const std::string_view suffix = pattern.substr(1);  // the text after "*"
  if (name.size() < suffix.size()) return false;
  return CompareUpperCased(name.substr(name.size() - suffix.size()), suffix) == 0;
}

void SortEntries(std::vector<DirectoryEntry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return NameComesFirst(a.name, b.name);
  });
}

void CollectFiles(HostFiles& host, const SourcePath& directory, std::span<const FileKind> kinds) {
  // The walk keeps its own stack rather than recursing, so no tree is too
  // deep for it. Subdirectories are pushed last-first so the first is walked
  // first, which keeps the depth-first pre-order. Each directory is taken
  // once by its identity, which bounds the walk by the number of distinct
  // directories however many links lead to them.
  std::vector<SourcePath> pending{directory};
  std::unordered_set<DirectoryId, DirectoryIdHash> visited;
  std::vector<DirectoryEntry> entries;
  while (!pending.empty()) {
    const SourcePath current = std::move(pending.back());
    pending.pop_back();

    DirectoryId id;
    const Status listed = host.ListDirectory(current.host, &id, &entries);
    if (!listed.ok()) {
      RaiseIfShortOfResources(listed);
      continue;
    }
    if (!visited.insert(id).second) continue;
    // Only what the walk uses is sorted: on the Linux tree a fifth of the
    // entries are other files. The order of the rest is the same.
    std::erase_if(entries,
                  [kinds](const DirectoryEntry& entry) { return !IsWalked(entry, kinds); });
    SortEntries(entries);

    const std::string report_prefix = ReportPrefix(current.report);
    const std::string host_prefix = HostPrefix(current.host);
    AppendFiles(entries, report_prefix, host_prefix, kinds);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->kind == EntryKind::kDirectory) {
        pending.push_back({report_prefix + it->name, host_prefix + it->name});
      }
    }
  }
}

void CollectFiles(HostFiles& host, FileList& list, const SourcePath& directory,
                  std::string_view pattern) {
  const FileKind kind{pattern, &list};
  CollectFiles(host, directory, std::span<const FileKind>(&kind, 1));
}

}  // namespace tokensurvey
