// What a directory entry is, from the type the listing gives it: the walk
// takes regular files and directories, and links as what they lead to.
#pragma once

#include <dirent.h>

#include "platform/directory_search.h"

namespace tokensurvey {

// What a look at an entry found it leads to, where its kind took a look.
struct EntryTarget {
  bool looked = false;  // the listed type was not taken: a link, or no type given
  bool found = false;   // and what it leads to was found, with its identity
  FileId id;
};

// The kind of an entry whose listed type was not taken, from a look at it.
EntryKind KindOfLinkOrUnknown(int dir_fd, const char* name, EntryTarget* looked);

// The kind of the entry name of the directory open on dir_fd, whose
// listing gave it type (a d_type value, DT_UNKNOWN where the file system
// does not say), and in *target what a look at it found. d_type is taken
// as it is; only links, and entries whose type the file system does not
// say, cost a look at what they are. Inline, as the listing asks it of
// every entry and nearly every one is a file or a directory.
inline EntryKind KindOfEntry(int dir_fd, unsigned char type, const char* name,
                             EntryTarget* target) {
  *target = {};
#ifdef DT_UNKNOWN
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_LNK:
    case DT_UNKNOWN:
      return KindOfLinkOrUnknown(dir_fd, name, target);
    default:
      return EntryKind::kOther;
  }
#else
  (void)type;
  return KindOfLinkOrUnknown(dir_fd, name, target);
#endif
}

}  // namespace tokensurvey
