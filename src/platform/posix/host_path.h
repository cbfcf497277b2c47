// Opening host paths of any length: the walk can go deeper than the longest
// path one system call takes.
#pragma once

#include <string>

namespace tokensurvey {

// open(2) for a path of any length. Returns the descriptor, or -1 with errno.
int OpenHostPath(const std::string& path, int flags);

}  // namespace tokensurvey
