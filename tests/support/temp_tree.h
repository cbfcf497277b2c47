// A temporary survey setup for tests: a fresh directory holding "Source",
// the tree to survey, and "work", the working directory beside it. Removed
// again when the test ends.
#pragma once

#include <string>
#include <string_view>

namespace tokensurvey::testing {

class TempTree {
 public:
  // Who must reach the setup: its own user alone, or every user as well (a
  // test that runs the tool under another user; see OpenToOthers).
  enum class Reach { kOwner, kEveryUser };

  explicit TempTree(Reach reach = Reach::kOwner);
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& top() const { return top_; }
  std::string source() const { return top_ + "/Source"; }
  std::string work() const { return top_ + "/work"; }

  // Writes bytes to Source/relative, making the directories on the way.
  void WriteFile(std::string_view relative, std::string_view bytes) const;
  // Makes Source/relative and the directories on the way.
  void MakeDirectory(std::string_view relative) const;
  // Makes Source/relative a symbolic link to target.
  void MakeLink(std::string_view relative, std::string_view target) const;
  // Lets every user search every directory and read every file of the whole
  // setup, whatever the umask, so a run under another user meets only the
  // permission faults a test makes on purpose.
  void OpenToOthers() const;

 private:
  std::string top_;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

#ifndef _WIN32
// A Unix socket bound at path, so that a tree holds a file that is neither a
// regular file nor a directory and cannot be opened. Closed when the holder
// goes.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path);
  ~BoundSocket();
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

  // False when path is too long for a socket's address or binding failed.
  bool bound() const { return bound_; }

 private:
  int descriptor_;
  bool bound_ = false;
};
#endif

}  // namespace tokensurvey::testing
