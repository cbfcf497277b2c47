// Opening host paths of any length: the walk can go deeper than the longest
// path one system call takes.
#pragma once

#include <string>
#include <string_view>

#include "platform/posix/host_state.h"
#include "platform/posix/unique_fd.h"

namespace tokensurvey {

// open(2) for a path of any length, with O_CLOEXEC added. A path too long
// for one call is opened from the directories that cache holds, which it
// keeps up to date. Returns no descriptor, with errno set, on failure.
// A path through more links than the kernel follows in one call (ELOOP) is
// opened a name at a time instead.
UniqueFd OpenHostPath(LongPathCache& cache, const std::string& path, int flags);

// openat(2) of relative, a path from the directory from, with O_CLOEXEC
// added: in one call when it is short enough and passes few enough links,
// else a name at a time, each call following the links of one name alone.
// Returns no descriptor, with errno set, on failure.
UniqueFd OpenRelative(int from, std::string_view relative, int flags);

}  // namespace tokensurvey
