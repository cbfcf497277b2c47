// What a directory entry is, from the type the listing gives it: the walk
// takes regular files and directories, and links as what they lead to.
#pragma once

#include "platform/directory_search.h"

namespace tokensurvey {

// The kind of the entry name of the directory open on dir_fd, whose
// listing gave it type (a d_type value, DT_UNKNOWN where the file system
// does not say).
EntryKind KindOfEntry(int dir_fd, unsigned char type, const char* name);

}  // namespace tokensurvey
