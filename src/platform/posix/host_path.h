// Opening host paths of any length and through any number of links: the
// walk can go deeper than the longest path one system call takes, and down
// more links than one call follows.
#pragma once

#include <string>
#include <string_view>

#include "platform/posix/unique_fd.h"

namespace tokensurvey {

// openat(2) of relative, a path from the directory from, with O_CLOEXEC
// added: in one call when it is shorter than PATH_MAX, else a run of whole
// names short enough at a time, each from the directory the run before it
// reached; and a run through more links than one call follows (ELOOP) a
// name at a time, each call following the links of its one name. Two
// descriptors at most, and nothing held afterwards. Returns no descriptor,
// with errno set, on failure.
UniqueFd OpenRelative(int from, std::string_view relative, int flags);

// open(2) for a path of any length, as OpenRelative opens it from the
// working directory (or from "/").
UniqueFd OpenHostPath(std::string_view path, int flags);

}  // namespace tokensurvey
