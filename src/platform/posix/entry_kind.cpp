#include "platform/posix/entry_kind.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/file_id.h"

namespace tokensurvey {
namespace {

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

}  // namespace

// Links count as what they lead to; a link that leads nowhere (or round in a
// circle) still counts as a file, which then fails when it is opened.
EntryKind KindOfLinkOrUnknown(int dir_fd, const char* name, EntryTarget* looked) {
  struct stat target {};
  looked->looked = true;
  if (fstatat(dir_fd, name, &target, 0) == 0) {
    looked->found = true;
    looked->id = IdOf(target);
    return KindOfMode(target.st_mode);
  }
  struct stat self {};
  if (fstatat(dir_fd, name, &self, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(self.st_mode)) {
    return EntryKind::kFile;
  }
  return EntryKind::kOther;
}

}  // namespace tokensurvey
