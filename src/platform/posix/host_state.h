// What the POSIX layer keeps from one call to the next, owned by the run's
// HostFiles: the directories held open along the last long path.
#pragma once

#include <cstddef>
#include <string>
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

struct HostState {
  LongPathCache long_paths;
};

}  // namespace tokensurvey
