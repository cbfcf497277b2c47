/*
 * Serves a tree of directories, files, links and other entries held in one vector of nodes, where
 * a node's number is its handle and number 0 is the root. The writing methods go through Place,
 * which adds nodes and never takes one away, so the numbers kept by open directories stay good;
 * paths are looked up by Resolve. A call that returns a Status, on the tree or on an open file,
 * first asks Hit, which may change the tree or return an error planned with OnCall.
 */
#include "support/memory_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace tokensurvey::testing {

#ifdef _WIN32
// ERROR_FILE_NOT_FOUND, ERROR_DIRECTORY, ERROR_CANT_RESOLVE_FILENAME,
// ERROR_ACCESS_DENIED, ERROR_TOO_MANY_OPEN_FILES, ERROR_NOT_ENOUGH_MEMORY.
int NotFoundError() { return 2; }
int NotADirectoryError() { return 267; }
int TooManyLinksError() { return 1921; }
int AccessDeniedError() { return 5; }
int TooManyOpenFilesError() { return 4; }
int NoMemoryError() { return 8; }
int DiskFullError() { return 112; }
int BrokenPipeError() { return 232; }  // ERROR_NO_DATA
#else
int NotFoundError() { return ENOENT; }
int NotADirectoryError() { return ENOTDIR; }
int TooManyLinksError() { return ELOOP; }
int AccessDeniedError() { return EACCES; }
int TooManyOpenFilesError() { return EMFILE; }
int NoMemoryError() { return ENOMEM; }
int DiskFullError() { return ENOSPC; }
int BrokenPipeError() { return EPIPE; }
#endif

namespace {

// As many links as the host follows in one path before it gives up.
constexpr int kMostLinks = 40;

// The next name of path from *at on, separated by separator; empty at the end.
std::string_view NextName(std::string_view path, char separator, std::size_t* at) {
  while (*at < path.size() && path[*at] == separator) ++*at;
  // With no separator left, find gives npos and the size bounds it. From 0, "sub/b.h" gives "sub"
  // with *at 3, then "b.h" with *at 7, then an empty name.
  const std::size_t end = std::min(path.find(separator, *at), path.size());
  const std::string_view name = path.substr(*at, end - *at);
  *at = end;
  return name;
}

// Keeps a node number and not a pointer, since nodes_ may move as it grows. Close only clears the
// flag; node and path still serve OpenSubdirectory afterwards.
class MemoryWalkDirectory final : public WalkDirectory {
 public:
  MemoryWalkDirectory(std::size_t node, std::string path) : node(node), path(std::move(path)) {}
  bool IsOpen() const override { return open; }
  void Close() override { open = false; }

  std::size_t node;
  std::string path;
  bool open = true;
};

// A file of the tree, open: read to the size it had when it was opened, as
// the host's files are.
class MemoryFile final : public SourceFile {
 public:
  MemoryFile(MemoryTree& tree, std::string path, std::shared_ptr<MemoryTree::Content> content)
      : tree_(tree), path_(std::move(path)), content_(std::move(content)) {
    unread_ = content_ == nullptr ? 0 : content_->bytes.size();
  }

  Status Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) override {
    if (const int error = tree_.Hit(path_, MemoryTree::Call::kRead)) return Status::Error(error);
    *bytes_read = 0;
    // A file passed over has no content and stops here, before content_ is used.
    if (unread_ == 0) return Status::Ok();
    const std::string& bytes = content_->bytes;
    // The file may have shrunk since it was opened, and a plain subtraction would then wrap.
    // Opened at 10 bytes and read 4 at a time it gives 4, 4, 2 and 0; cut to 6 after the first
    // read it gives 2 and then 0.
    const std::size_t there = offset_ < bytes.size() ? bytes.size() - offset_ : 0;
    const std::size_t n = std::min({capacity, unread_, there});
    std::memcpy(buffer, bytes.data() + offset_, n);
    offset_ += n;
    unread_ = n == 0 ? 0 : unread_ - n;
    *bytes_read = n;
    return Status::Ok();
  }

  Status Stamp(FileStamp* stamp) override {
    if (const int error = tree_.Hit(path_, MemoryTree::Call::kStamp)) return Status::Error(error);
    *stamp = StampNow();
    return Status::Ok();
  }

  Status ReadAgain(const FileStamp& seen, std::uint64_t offset, char* buffer,
                   std::size_t size) override {
    if (const int error = tree_.Hit(path_, MemoryTree::Call::kReadAgain)) {
      return Status::Error(error);
    }
    // The stamp holds the clock value of the last write, so it moves even when a rewrite has the
    // same length. The range test keeps the copy inside the bytes: offset 90 with size 20 in a
    // file of 100 is refused.
    if (StampNow() != seen || offset + size > content_->bytes.size()) {
      return Status::Error(FileChangedError());
    }
    std::memcpy(buffer, content_->bytes.data() + offset, size);
    return Status::Ok();
  }

  Status Close() override {
    if (const int error = tree_.Hit(path_, MemoryTree::Call::kClose)) return Status::Error(error);
    return Status::Ok();
  }

 private:
  FileStamp StampNow() const {
    if (content_ == nullptr) return {};
    return {content_->bytes.size(), content_->modified};
  }

  MemoryTree& tree_;
  std::string path_;
  std::shared_ptr<MemoryTree::Content> content_;  // none for a file passed over
  std::size_t offset_ = 0;
  std::size_t unread_ = 0;
};

}  // namespace

MemoryTree::MemoryTree(std::string root) : root_(std::move(root)), nodes_(1) {}

std::string MemoryTree::HostPathOf(std::string_view relative) const {
  std::string path = root_;
  for (const char c : relative) {
    path += c == '/' ? kHostPathSeparator : c;
  }
  if (!relative.empty()) path.insert(root_.size(), 1, kHostPathSeparator);
  return path;
}

std::size_t MemoryTree::Child(std::size_t directory, std::string_view name) const {
  for (const Entry& entry : nodes_[directory].entries) {
    if (entry.name == name) return entry.node;
  }
  return 0;  // the root is nobody's child
}

// Walks path name by name from the node given and sets *node only on success; an empty path gives
// the starting node itself. depth counts links nested in the targets of links, not links side by
// side in one path, so a link to itself fails after 40 rounds.
Status MemoryTree::Resolve(std::size_t from, std::string_view path, char separator,
                           bool follow_last, int depth, std::size_t* node) const {
  std::size_t at = 0;
  std::size_t here = from;
  for (;;) {
    const std::string_view name = NextName(path, separator, &at);
    if (name.empty()) break;
    if (nodes_[here].kind != Kind::kDirectory) return Status::Error(NotADirectoryError());
    std::size_t next = here;
    if (name == "..") {
      next = nodes_[here].parent;
    } else if (name != ".") {
      next = Child(here, name);
      if (next == 0) return Status::Error(NotFoundError());
    }
    // Looks ahead on a copy of at, so the walk does not move; separators at the end of the path do
    // not count as a further name.
    std::size_t end = at;
    const bool last = NextName(path, separator, &end).empty();
    if (nodes_[next].kind == Kind::kLink && (follow_last || !last)) {
      if (depth == kMostLinks) return Status::Error(TooManyLinksError());
      const std::string& target = nodes_[next].target;
      const Status status = Resolve(here, target, '/', true, depth + 1, &next);
      if (!status.ok()) return status;
    }
    here = next;
  }
  *node = here;
  return Status::Ok();
}

Status MemoryTree::ResolveHostPath(std::string_view host_path, std::size_t* node) const {
  if (!host_path.starts_with(root_)) return Status::Error(NotFoundError());
  const std::string_view below = host_path.substr(root_.size());
  // Keeps a root "src" from matching "src2", which has the same beginning.
  if (!below.empty() && below[0] != kHostPathSeparator) return Status::Error(NotFoundError());
  return Resolve(0, below, kHostPathSeparator, true, 0, node);
}

// Makes the last name of relative as a node of kind, with the directories missing on the way, and
// returns its number. "." and ".." are taken as plain names here, unlike in Resolve.
std::size_t MemoryTree::Place(std::string_view relative, Kind kind) {
  std::size_t at = 0;
  std::size_t here = 0;
  for (;;) {
    const std::string_view name = NextName(relative, '/', &at);
    if (name.empty()) throw std::invalid_argument("no name to place");
    std::size_t end = at;
    const bool last = NextName(relative, '/', &end).empty();
    std::size_t next = Child(here, name);
    if (last) {
      // An existing file keeps its node, and with it the content that open files share. In the
      // other cases the name is given a new, empty node.
      if (next != 0 && nodes_[next].kind == kind && kind == Kind::kFile) return next;
      Node made;
      made.kind = kind;
      made.parent = here;
      nodes_.push_back(std::move(made));
      const std::size_t placed = nodes_.size() - 1;
      // Taken only after push_back, which may move the nodes and would leave an earlier reference
      // dangling.
      std::vector<Entry>& entries = nodes_[here].entries;
      const auto same = std::find_if(entries.begin(), entries.end(),
                                     [name](const Entry& e) { return e.name == name; });
      if (same != entries.end()) {
        same->node = placed;
      } else {
        entries.push_back({std::string(name), placed});
      }
      return placed;
    }
    // at stands just past the missing name, so for "sub/b.h" it is 3 and this places "sub",
    // walking from the root again.
    if (next == 0) next = Place(relative.substr(0, at), Kind::kDirectory);
    if (nodes_[next].kind == Kind::kLink) {
      Resolve(here, nodes_[next].target, '/', true, 0, &next);
    }
    here = next;
  }
}

void MemoryTree::WriteFile(std::string_view relative, std::string_view bytes) {
  Node& node = nodes_[Place(relative, Kind::kFile)];
  // The content is made once and then rewritten in place, so open files see the new bytes, and
  // clock_ gives each write a modified value of its own.
  if (node.content == nullptr) node.content = std::make_shared<Content>();
  node.content->bytes.assign(bytes);
  node.content->modified = ++clock_;
}

void MemoryTree::MakeDirectory(std::string_view relative) {
  std::size_t node = 0;
  // Placing over a directory would replace it with an empty one, so a path that already leads
  // somewhere is left alone, whatever its kind.
  if (!Resolve(0, relative, '/', true, 0, &node).ok()) Place(relative, Kind::kDirectory);
}

void MemoryTree::MakeLink(std::string_view relative, std::string_view target) {
  nodes_[Place(relative, Kind::kLink)].target.assign(target);
}

void MemoryTree::MakeOther(std::string_view relative) { Place(relative, Kind::kOther); }

FileId MemoryTree::IdOf(std::string_view relative) const {
  std::size_t node = 0;
  if (!Resolve(0, relative, '/', true, 0, &node).ok()) throw std::invalid_argument("no such path");
  return {1, node + 1};
}

void MemoryTree::OnCall(std::string_view relative, Call call, int nth, int error,
                        std::function<void()> change) {
  // Hit compares whole strings, so relative must spell the path the way the run will, links
  // included.
  events_.push_back({HostPathOf(relative), call, nth, error, std::move(change)});
}

int MemoryTree::Hit(const std::string& path, Call call) {
  int error = 0;
  for (Event& event : events_) {
    if (event.call != call || event.path != path) continue;
    // seen rises only on matching calls, so an event with nth 2 skips the first, fires on the
    // second and not again.
    if (++event.seen != event.nth) continue;
    // Runs before the call does its work, so that call already sees the change. It must not add
    // events, as that could move events_ under this loop.
    if (event.change) event.change();
    if (event.error != 0) error = event.error;
  }
  return error;
}

EntryKind MemoryTree::KindOf(std::size_t node) const {
  switch (nodes_[node].kind) {
    case Kind::kDirectory:
      return EntryKind::kDirectory;
    case Kind::kOther:
      return EntryKind::kOther;
    default:
      return EntryKind::kFile;
  }
}

Status MemoryTree::OpenDirectory(const std::string& host_path,
                                 std::unique_ptr<WalkDirectory>* directory, DirectoryId* id) {
  if (const int error = Hit(host_path, Call::kOpenDirectory)) return Status::Error(error);
  std::size_t node = 0;
  const Status status = ResolveHostPath(host_path, &node);
  if (!status.ok()) return status;
  if (nodes_[node].kind != Kind::kDirectory) return Status::Error(NotADirectoryError());
  *directory = std::make_unique<MemoryWalkDirectory>(node, host_path);
  *id = {1, node + 1};
  return Status::Ok();
}

Status MemoryTree::OpenSubdirectory(const WalkDirectory& parent, std::string_view name,
                                    std::unique_ptr<WalkDirectory>* directory, DirectoryId* id) {
  const auto& from = static_cast<const MemoryWalkDirectory&>(parent);
  std::string path = from.path;
  path += kHostPathSeparator;
  path += name;
  if (const int error = Hit(path, Call::kOpenDirectory)) return Status::Error(error);
  std::size_t node = 0;
  // Starts from the parent's node, not its path, so a parent whose name was replaced since it was
  // opened is still the one searched.
  const Status status = Resolve(from.node, name, kHostPathSeparator, true, 0, &node);
  if (!status.ok()) return status;
  if (nodes_[node].kind != Kind::kDirectory) return Status::Error(NotADirectoryError());
  *directory = std::make_unique<MemoryWalkDirectory>(node, std::move(path));
  *id = {1, node + 1};
  return Status::Ok();
}

Status MemoryTree::ListDirectory(WalkDirectory& walk_directory, DirectoryListing* listing) {
  auto& directory = static_cast<MemoryWalkDirectory&>(walk_directory);
  // Done before Hit, so that a failed call leaves an empty listing.
  listing->Clear();
  if (const int error = Hit(directory.path, Call::kListDirectory)) return Status::Error(error);
  for (const Entry& entry : nodes_[directory.node].entries) {
    std::size_t node = entry.node;
    // A link is listed as what it leads to; one that leads nowhere as a file.
    const bool leads = Resolve(directory.node, entry.name, kHostPathSeparator, true, 0, &node).ok();
    listing->Add(entry.name, leads ? KindOf(node) : EntryKind::kFile);
  }
  return Status::Ok();
}

void MemoryTree::HoldDirectory(WalkDirectory& directory) {
  // Unless the tree is set to hold directories, this one reads as closed from here on, though its
  // node and path can still be used.
  if (!hold_directories_) static_cast<MemoryWalkDirectory&>(directory).open = false;
}

Status MemoryTree::OpenFile(const HostFilePath& host_path, std::unique_ptr<SourceFile>* file) {
  const std::string path = host_path.Whole();
  if (const int error = Hit(path, Call::kOpenFile)) return Status::Error(error);
  std::size_t node = 0;
  const Status status = ResolveHostPath(path, &node);
  if (!status.ok()) return status;
  // What is not a regular file, and the report's own file, open as empty.
  const bool empty = nodes_[node].kind != Kind::kFile || passed_over_.Is({1, node + 1});
  *file = std::make_unique<MemoryFile>(*this, path, empty ? nullptr : nodes_[node].content);
  return Status::Ok();
}

}  // namespace tokensurvey::testing
