// Opening host paths of any length: the walk can go deeper than the longest
// path one system call takes.
#pragma once

#include <string>

#include "platform/posix/host_state.h"
#include "platform/posix/unique_fd.h"

namespace tokensurvey {

// open(2) for a path of any length, with O_CLOEXEC added. A path too long
// for one call is opened from the directories that cache holds, which it
// keeps up to date. Returns no descriptor, with errno set, on failure.
UniqueFd OpenHostPath(LongPathCache& cache, const std::string& path, int flags);

}  // namespace tokensurvey
