// What a directory entry is, from the type the listing gives it: the walk
// takes regular files and directories, and links as what they lead to.
#pragma once

#include "platform/directory_search.h"

namespace tokensurvey {

// What a look at an entry found it leads to, where its kind took a look.
struct EntryTarget {
  bool looked = false;  // the listed type was not taken: a link, or no type given
  bool found = false;   // and what it leads to was found, with its identity
  FileId id;
};

// The kind of the entry name of the directory open on dir_fd, whose
// listing gave it type (a d_type value, DT_UNKNOWN where the file system
// does not say), and in *target what a look at it found.
EntryKind KindOfEntry(int dir_fd, unsigned char type, const char* name, EntryTarget* target);

}  // namespace tokensurvey
