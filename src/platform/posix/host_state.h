// What the POSIX layer keeps from one call to the next, owned by the
// PosixHostFiles: the directory the pass opens its files from, the files of the pass opened
// ahead of their turn, how many descriptors the walk holds, and what the
// walk learned of the tree's file systems. Everything
// held is counted, so that holding one more is judged by what the process
// may still open.
#pragma once

#include <algorithm>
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
  void Close() override {
    if (held_ != nullptr) --*held_;
    held_ = nullptr;
    fd_.Reset();
  }

 private:
  friend class PosixHostFiles;
  UniqueFd fd_;
  std::size_t* held_ = nullptr;  // the count it is part of while held
};

// What the walk learned of the tree for the pass: whether a file may be
// opened and read without an fstat. The first read of a file on a plain
// file system (plain_file_system.h) tells its size and its type, and the
// listing's inodes tell that a file cannot be the one passed over. Anything
// that leaves one of these in doubt sets stat_each_file, for the rest of
// the run: a directory on a file system that is not plain, a listed file
// whose inode is the passed-over file's, a link to a file on a device none
// of the walk's directories lies on, the passed-over file named after the
// walk began.
struct TreeFileSystems {
  std::vector<std::uint64_t> plain_devices;  // of the walk's directories
  bool stat_each_file = false;

  // Whether the pass may open files without an fstat: only once the walk
  // vouched for the tree, so a file opened without a walk has its fstat.
  bool SparesFstat() const { return !plain_devices.empty() && !stat_each_file; }
  bool IsPlainDevice(std::uint64_t device) const {
    // std::find, not std::ranges::find: libc++ 14 lacks the ranges algorithms.
    return std::find(plain_devices.begin(), plain_devices.end(), device) != plain_devices.end();
  }
};

struct HostState {
  HeldFileDirectory file_directory;
  TreeFileSystems tree;
  DescriptorBudget budget;
  std::vector<char> listing_block;  // where a directory's entries are read
  ReadAheadWindow window;
};

}  // namespace tokensurvey
