// What the POSIX layer keeps from one call to the next, owned by the run's
// HostFiles: the directories held open along the last long path, the
// directory the pass opens its files from, and the files of the pass opened
// ahead of their turn. At most kFilesOpenAhead + 2 descriptors for the
// pass (the files ahead, the file read, their directory), and a handful
// along a path longer than one system call takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
  std::uint64_t descriptor_limit = 0;  // the process's, once known
};

struct HostState {
  LongPathCache long_paths;
  HeldFileDirectory file_directory;
  std::vector<char> listing_block;  // where a directory's entries are read
  ReadAheadWindow window;
};

}  // namespace tokensurvey
