// What the POSIX layer keeps from one call to the next, owned by the run's
// HostFiles: the directories held open along the last long path, and the
// files of the pass opened ahead of their turn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// How many files of the pass are opened ahead of the one being read. While
// the tool reads one file, the kernel reads these from disk, instead of the
// tool waiting for each file in turn. On the Linux tree read from disk, 8 to
// 64 give the same time within the noise and 4 a little more.
inline constexpr std::size_t kFilesOpenAhead = 16;

// A file opened ahead: its descriptor, or none when opening it failed, in
// which case it is opened again at its turn and that outcome counts.
struct EarlyFile {
  std::string_view path;
  UniqueFd fd;
};

// One file in this many opened ahead is looked at before it is announced:
// is it in memory already?
inline constexpr std::size_t kSampleEvery = 16;

// The files opened ahead, oldest first, in the order the pass reads them.
// Running out of descriptors shrinks it for the rest of the run.
//
// Announcing a file costs time when it is in memory already, about a tenth
// of a run over a tree in the page cache. So files are announced only while
// the tree is being read from disk, as the latest sample says.
struct ReadAheadWindow {
  std::array<EarlyFile, kFilesOpenAhead> ring;
  std::size_t first = 0;
  std::size_t count = 0;
  std::size_t capacity = kFilesOpenAhead;
  bool announcing = false;
  bool sampling = true;    // false once the host turns out unable to tell
  std::size_t opened = 0;  // files opened ahead so far, for the sampling

  EarlyFile& At(std::size_t index) { return ring[(first + index) % ring.size()]; }
  EarlyFile& Front() { return At(0); }
  void PushBack(EarlyFile file) {
    ring[(first + count) % ring.size()] = std::move(file);
    ++count;
  }
  void PopFront() {
    ring[first].fd.Reset();
    first = (first + 1) % ring.size();
    --count;
  }
  void Clear() {
    while (count > 0) PopFront();
  }
};

// The directory the pass opens its files from: the one the last file opened
// lies in, its path with the "/" that ends it, opened search-only. One
// descriptor, for the whole run; none when it would be the last one free.
struct HeldFileDirectory {
  std::string path;
  UniqueFd fd;
  std::uint64_t descriptor_limit = 0;  // the process's, once known
};

struct HostState {
  LongPathCache long_paths;
  HeldFileDirectory file_directory;
  std::vector<char> listing_block;  // where a directory's entries are read
  ReadAheadWindow window;
};

}  // namespace tokensurvey
