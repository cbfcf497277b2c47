/*
 * Stands between a run and the wrapped tree: each call that returns a Status goes through Enter
 * first, and a nonzero answer becomes an error without the wrapped call being made, except in
 * Close, which closes the wrapped file either way. The directories and files handed out are
 * wrappers that own the wrapped tree's objects and keep a path for the trace. They are cast back
 * unchecked, so a handle passed in must come from this tree, and files must not outlive it.
 */
#include "support/faulty_tree.h"

#include <utility>

namespace tokensurvey::testing {
namespace {

// The wrapped tree's directory, with its path for the trace.
class FaultyDirectory final : public WalkDirectory {
 public:
  FaultyDirectory(std::unique_ptr<WalkDirectory> inner, std::string path)
      : inner(std::move(inner)), path(std::move(path)) {}
  bool IsOpen() const override { return inner != nullptr && inner->IsOpen(); }
  void Close() override {
    if (inner != nullptr) inner->Close();
  }

  std::unique_ptr<WalkDirectory> inner;
  std::string path;
};

class FaultyFile final : public SourceFile {
 public:
  FaultyFile(FaultyTree& tree, std::string path) : path(std::move(path)), tree_(tree) {}

  Status Read(char* buffer, std::size_t capacity, std::size_t* bytes_read) override {
    if (const int error = tree_.Enter(TreeMethod::kRead, path)) return Status::Error(error);
    return inner->Read(buffer, capacity, bytes_read);
  }
  Status Stamp(FileStamp* stamp) override {
    if (const int error = tree_.Enter(TreeMethod::kStamp, path)) return Status::Error(error);
    return inner->Stamp(stamp);
  }
  Status ReadAgain(const FileStamp& seen, std::uint64_t offset, char* buffer,
                   std::size_t size) override {
    if (const int error = tree_.Enter(TreeMethod::kReadAgain, path)) return Status::Error(error);
    return inner->ReadAgain(seen, offset, buffer, size);
  }
  Status Close() override {
    if (const int error = tree_.Enter(TreeMethod::kClose, path)) {
      (void)inner->Close();  // a failed close still lets go of the file
      return Status::Error(error);
    }
    return inner->Close();
  }

  std::unique_ptr<SourceFile> inner;
  std::string path;

 private:
  FaultyTree& tree_;
};

}  // namespace

std::string_view NameOf(TreeMethod method) {
  // Indexed by the enum's value, so the names must stay in the order of TreeMethod.
  constexpr std::string_view kNames[kTreeMethods] = {
      "OpenDirectory", "OpenSubdirectory", "ListDirectory", "OpenFile", "Read",
      "Stamp",         "ReadAgain",        "Close"};
  return kNames[static_cast<std::size_t>(method)];
}

FaultyTree::FaultyTree(HostFiles& inner, TreeFault fault, std::function<std::size_t()> written)
    : inner_(inner), fault_(fault), written_(std::move(written)) {}

int FaultyTree::Enter(TreeMethod method, std::string_view path) {
  // Counts run per method across all paths, so with index 2 on kRead the second read of the whole
  // run fails, whichever file it is on; with stays, the third and later ones fail too.
  const std::size_t index = ++counts_[static_cast<std::size_t>(method)];
  trace_.push_back({method, index, std::string(path), written_ ? written_() : 0});
  // Without the test for 0, a fault with stays set would fail every call of its method, as index
  // >= 0 holds from the first.
  if (method != fault_.method || fault_.index == 0) return 0;
  const bool fails = fault_.stays ? index >= fault_.index : index == fault_.index;
  return fails ? fault_.error : 0;
}

Status FaultyTree::OpenDirectory(const std::string& host_path,
                                 std::unique_ptr<WalkDirectory>* directory, DirectoryId* id) {
  if (const int error = Enter(TreeMethod::kOpenDirectory, host_path)) {
    return Status::Error(error);
  }
  // The wrapper is made first so that the wrapped tree can put its directory straight into it. The
  // caller gets it even when that open fails; an injected error leaves *directory alone.
  auto opened = std::make_unique<FaultyDirectory>(nullptr, host_path);
  const Status status = inner_.OpenDirectory(host_path, &opened->inner, id);
  *directory = std::move(opened);
  return status;
}

Status FaultyTree::OpenSubdirectory(const WalkDirectory& parent, std::string_view name,
                                    std::unique_ptr<WalkDirectory>* directory, DirectoryId* id) {
  const auto& from = static_cast<const FaultyDirectory&>(parent);
  std::string path = from.path;
  path += kHostPathSeparator;
  path += name;
  if (const int error = Enter(TreeMethod::kOpenSubdirectory, path)) return Status::Error(error);
  auto opened = std::make_unique<FaultyDirectory>(nullptr, std::move(path));
  const Status status = inner_.OpenSubdirectory(*from.inner, name, &opened->inner, id);
  *directory = std::move(opened);
  return status;
}

Status FaultyTree::ListDirectory(WalkDirectory& walk_directory, DirectoryListing* listing) {
  auto& directory = static_cast<FaultyDirectory&>(walk_directory);
  if (const int error = Enter(TreeMethod::kListDirectory, directory.path)) {
    // An injected failure must not leave the names of a directory listed before.
    listing->Clear();
    return Status::Error(error);
  }
  return inner_.ListDirectory(*directory.inner, listing);
}

void FaultyTree::HoldDirectory(WalkDirectory& directory) {
  inner_.HoldDirectory(*static_cast<FaultyDirectory&>(directory).inner);
}

Status FaultyTree::OpenFile(const HostFilePath& host_path, std::unique_ptr<SourceFile>* file) {
  const std::string path = host_path.Whole();
  // A file passed in is reused along with its inner file. After an error inner may be null or
  // still the file opened before, so nothing may be read until an open succeeds.
  if (*file == nullptr) *file = std::make_unique<FaultyFile>(*this, path);
  auto& faulty = static_cast<FaultyFile&>(**file);
  faulty.path.assign(path);
  if (const int error = Enter(TreeMethod::kOpenFile, path)) return Status::Error(error);
  return inner_.OpenFile(host_path, &faulty.inner);
}

}  // namespace tokensurvey::testing
