// What the Windows layer keeps of a walk directory: its path. Long paths go
// through "\\?\" whole, and files are opened one at a time.
#pragma once

#include <string>

#include "platform/host_files.h"

namespace tokensurvey {

// A directory of the walk, between its opening and its listing. Win32
// opens by path alone, so no directory is held for its subdirectories: they
// are opened by their paths.
class WindowsWalkDirectory final : public WalkDirectory {
 public:
  bool IsOpen() const override { return false; }
  void Close() override {}  // it holds nothing open

 private:
  friend class WindowsHostFiles;
  std::string path_;
};

}  // namespace tokensurvey
