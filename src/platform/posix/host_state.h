// What the POSIX layer keeps from one call to the next, owned by the
// PosixHostFiles: the directory the pass opens its files from, the files of the pass opened
// ahead of their turn, and how many descriptors the walk holds. Everything
// held is counted, so that holding one more is judged by what the process
// may still open.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "platform/posix/read_ahead_window.h"
#include "platform/posix/unique_fd.h"

namespace tokensurvey {

// The directory the pass opens its files from: the one the last file opened
// lies in, its path with the "/" that ends it, opened search-only. One
// descriptor, for the whole run; none when it would be the last one free.
struct HeldFileDirectory {
  std::string path;
  UniqueFd fd;
};

// What the process may open, once known: its limit, and how many
// descriptors it had open besides the host's own when that was asked.
struct DescriptorBudget {
  std::uint64_t limit = 0;
  std::uint64_t others = 0;
  std::size_t walk_held = 0;  // directories the walk holds open
};

// A directory of the walk, open on a descriptor, which counts in the
// budget while the host holds it.
class PosixWalkDirectory final : public WalkDirectory {
 public:
  PosixWalkDirectory() = default;
  ~PosixWalkDirectory() override { Close(); }

  bool IsOpen() const override { return fd_.valid(); }
  void Close() {
    if (held_ != nullptr) --*held_;
    held_ = nullptr;
    fd_.Reset();
  }

 private:
  friend class PosixHostFiles;
  UniqueFd fd_;
  std::size_t* held_ = nullptr;  // the count it is part of while held
};

struct HostState {
  HeldFileDirectory file_directory;
  DescriptorBudget budget;
  std::vector<char> listing_block;  // where a directory's entries are read
  ReadAheadWindow window;
};

}  // namespace tokensurvey
