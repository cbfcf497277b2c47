// A source tree in memory, behind the same HostFiles interface as the
// host's own: the walk, the pass, the reader and the whole run are tested
// on it on every host, with no disk, as root too. It knows files,
// directories, links (to files or directories, dangling or in cycles, one
// directory under several names) and other entries (FIFOs, devices), and,
// per call on a path, an error to fail with or a change to make first
// (a file grown, shrunk, rewritten or swapped for a device as it is read).
// Paths are the host's, below source(); the test names them relative to it
// with "/" between names. One test owns a tree; nothing in it is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"

namespace tokensurvey::testing {

// The host's error numbers the tree fails with, as the host's own would,
// and those a test fails calls with.
int NotFoundError();
int NotADirectoryError();
int TooManyLinksError();
int AccessDeniedError();
int TooManyOpenFilesError();
int NoMemoryError();
int DiskFullError();
int BrokenPipeError();  // a write to a pipe nobody reads any more

class MemoryTree final : public HostFiles {
 public:
  // The calls a test can fail or change the tree before.
  enum class Call {
    kOpenDirectory,  // OpenDirectory and OpenSubdirectory, on the directory opened
    kListDirectory,
    kOpenFile,
    kRead,
    kStamp,
    kReadAgain,
    kClose,
  };

  explicit MemoryTree(std::string root = kHostSourceRoot);

  // The root's host path, and the host path of relative below it.
  const std::string& source() const { return root_; }
  std::string HostPathOf(std::string_view relative) const;

  // Writes the file at relative, making the directories on its way. A file
  // there already is rewritten in place, as a writer would: a reader that
  // has it open sees the new bytes and a new stamp.
  void WriteFile(std::string_view relative, std::string_view bytes);
  void MakeDirectory(std::string_view relative);
  // A link at relative to target, which is resolved from the link's
  // directory each time the link is followed, as the host does.
  void MakeLink(std::string_view relative, std::string_view target);
  // Puts a FIFO or device at relative, in place of what was there.
  void MakeOther(std::string_view relative);
  // The identity of what relative leads to, as OpenDirectory and the pass
  // over the report's file see it.
  FileId IdOf(std::string_view relative) const;

  // Fails the nth call (from 1) of call on relative with error, or, with
  // error 0, lets it through; change, when given, runs first either way.
  void OnCall(std::string_view relative, Call call, int nth, int error,
              std::function<void()> change = {});
  // Whether a directory is held for its subdirectories to be opened from
  // (the POSIX way) or every directory is opened by its path (Windows').
  void HoldDirectories(bool hold) { hold_directories_ = hold; }

  // HostFiles.
  Status OpenDirectory(const std::string& host_path, std::unique_ptr<WalkDirectory>* directory,
                       DirectoryId* id) override;
  Status OpenSubdirectory(const WalkDirectory& parent, std::string_view name,
                          std::unique_ptr<WalkDirectory>* directory, DirectoryId* id) override;
  Status ListDirectory(WalkDirectory& directory, DirectoryListing* listing) override;
  void HoldDirectory(WalkDirectory& directory) override;
  Status OpenFile(const HostFilePath& host_path, std::unique_ptr<SourceFile>* file) override;
  void PassOver(FileId report_file) override { passed_over_.Name(report_file); }
  AheadOutcome OpenAhead(const HostFilePath& /*host_path*/) override {
    return AheadOutcome::kNotTaken;
  }

  // The bytes of a file and the time of their last write, shared with the
  // readers that have it open.
  struct Content {
    std::string bytes;
    std::int64_t modified = 0;
  };

  // Runs what is set for this call on path; the error to fail it with, or 0.
  int Hit(const std::string& path, Call call);

 private:
  enum class Kind { kFile, kDirectory, kLink, kOther };
  struct Entry {
    std::string name;
    std::size_t node;
  };
  struct Node {
    Kind kind = Kind::kDirectory;
    std::size_t parent = 0;            // the directory it lies in
    std::vector<Entry> entries;        // a directory's
    std::shared_ptr<Content> content;  // a file's
    std::string target;                // a link's
  };
  struct Event {
    std::string path;
    Call call;
    int nth;
    int error;
    std::function<void()> change;
    int seen = 0;
  };

  // Where relative ('/' between names) leads from the root; the node, or a
  // failure. follow_last says whether a link at the end is followed.
  Status Resolve(std::size_t from, std::string_view path, char separator, bool follow_last,
                 int depth, std::size_t* node) const;
  Status ResolveHostPath(std::string_view host_path, std::size_t* node) const;
  std::size_t Place(std::string_view relative, Kind kind);
  std::size_t Child(std::size_t directory, std::string_view name) const;
  EntryKind KindOf(std::size_t node) const;

  std::string root_;
  std::vector<Node> nodes_;
  std::vector<Event> events_;
  std::int64_t clock_ = 0;
  bool hold_directories_ = true;
  PassedOverFile passed_over_;
};

}  // namespace tokensurvey::testing
