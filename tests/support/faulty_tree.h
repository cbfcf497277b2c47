// A tree around any other: every call of HostFiles and of the files it
// opens is forwarded, counted and traced, and the kth call of one method
// fails with a chosen error, once or from then on. So every call a run
// makes can be failed in turn, in-process, on any host and any tree.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"

namespace tokensurvey::testing {

// The methods that can fail: those that say how they went.
enum class TreeMethod {
  kOpenDirectory,
  kOpenSubdirectory,
  kListDirectory,
  kOpenFile,
  kRead,
  kStamp,
  kReadAgain,
  kClose,
};
inline constexpr std::size_t kTreeMethods = 8;

std::string_view NameOf(TreeMethod method);

// One call as the clean run made it.
struct TreeCall {
  TreeMethod method;
  std::size_t index;    // from 1, among the calls of its method
  std::string path;     // the directory or file it was made on
  std::size_t written;  // report bytes written before it
};

struct TreeFault {
  TreeMethod method = TreeMethod::kOpenFile;
  std::size_t index = 0;  // the call that fails, from 1; 0 for none
  int error = 0;
  bool stays = false;  // every call of the method from index on fails too
};

class FaultyTree final : public HostFiles {
 public:
  // written says how many bytes of the report are out, for the trace.
  FaultyTree(HostFiles& inner, TreeFault fault, std::function<std::size_t()> written);

  const std::vector<TreeCall>& trace() const { return trace_; }

  Status OpenDirectory(const std::string& host_path, std::unique_ptr<WalkDirectory>* directory,
                       DirectoryId* id) override;
  Status OpenSubdirectory(const WalkDirectory& parent, std::string_view name,
                          std::unique_ptr<WalkDirectory>* directory, DirectoryId* id) override;
  Status ListDirectory(WalkDirectory& directory, DirectoryListing* listing) override;
  void HoldDirectory(WalkDirectory& directory) override;
  Status OpenFile(const HostFilePath& host_path, std::unique_ptr<SourceFile>* file) override;
  void PassOver(FileId report_file) override { inner_.PassOver(report_file); }
  AheadOutcome OpenAhead(const HostFilePath& host_path) override {
    return inner_.OpenAhead(host_path);
  }

  // Counts and traces a call of method on path; the error to fail it with,
  // or 0 to forward it.
  int Enter(TreeMethod method, std::string_view path);

 private:
  HostFiles& inner_;
  TreeFault fault_;
  std::function<std::size_t()> written_;
  std::size_t counts_[kTreeMethods] = {};
  std::vector<TreeCall> trace_;
};

}  // namespace tokensurvey::testing
