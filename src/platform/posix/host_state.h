// What the POSIX layer keeps from one call to the next, owned by the run's
// HostFiles: the directories held open along the last long path, the
// directory the pass opens its files from, the files of the pass opened
// ahead of their turn, and how many descriptors the walk holds. Everything
// held is counted, so that holding one more is judged by what the process
// may still open.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/read_ahead_window.h"
#include "platform/posix/unique_fd.h"

namespace tokensurvey {

// A directory on the last long path opened, held open.
struct HeldDirectory {
  std::size_t length;  // how many bytes of the path lead to it
  UniqueFd fd;
};

// The directories of the last long path opened, from the top down: one at
// the end of each run of components short enough for one system call, and
// the directory itself when a directory was opened. A walk opens its
// directories depth first, so the next long path mostly shares this one;
// it is then opened by a step or two from the deepest held directory it
// passes through, instead of resolving every component from the start
// again, which would make a deep walk quadratic in its depth. A handful of
// descriptors, however deep the tree. Paths shorter than PATH_MAX never come
// here, so ordinary trees are opened exactly as named.
struct LongPathCache {
  std::string path;
  std::vector<HeldDirectory> held;  // by ascending length
};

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

// A directory of the walk, open: while the walk holds it, its
// subdirectories are opened from it by name, so that opening one resolves
// no link but its own however many led to it. It counts in the budget
// while held.
class WalkDirectory {
 public:
  WalkDirectory() = default;
  WalkDirectory(WalkDirectory&& other) noexcept
      : fd_(std::move(other.fd_)), held_(std::exchange(other.held_, nullptr)) {}
  WalkDirectory& operator=(WalkDirectory&& other) noexcept {
    Close();
    fd_ = std::move(other.fd_);
    held_ = std::exchange(other.held_, nullptr);
    return *this;
  }
  ~WalkDirectory() { Close(); }

  bool IsOpen() const { return fd_.valid(); }
  void Close() {
    if (held_ != nullptr) --*held_;
    held_ = nullptr;
    fd_.Reset();
  }

 private:
  friend class HostFiles;
  UniqueFd fd_;
  std::size_t* held_ = nullptr;  // the count it is part of while held
};

struct HostState {
  LongPathCache long_paths;
  HeldFileDirectory file_directory;
  DescriptorBudget budget;
  std::vector<char> listing_block;  // where a directory's entries are read
  ReadAheadWindow window;
};

}  // namespace tokensurvey
