// What the Windows layer keeps from one call to the next: nothing. Long
// paths go through "\\?\" whole, and files are opened one at a time.
#pragma once

#include <string>

namespace tokensurvey {

struct HostState {};

// A directory of the walk, between its opening and its listing. Win32
// opens by path alone, so no directory is held for its subdirectories: they
// are opened by their paths.
class WalkDirectory {
 public:
  bool IsOpen() const { return false; }
  void Close() { path_.clear(); }

 private:
  friend class HostFiles;
  std::string path_;
};

}  // namespace tokensurvey
