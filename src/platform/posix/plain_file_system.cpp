#include "platform/posix/plain_file_system.h"

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <array>

namespace tokensurvey {
namespace {

#if defined(__linux__)
// The disk and memory file systems Linux trees are kept on. Any other is
// read with an fstat per file, as it always was: a short list errs on the
// slow side only. The field is 32 bits wide on some targets, where the
// larger magic numbers read as negative: compared as 32 bits, they match.
constexpr std::array<std::uint32_t, 5> kPlainTypes = {
    EXT4_SUPER_MAGIC,   // ext2, ext3 and ext4 share it
    XFS_SUPER_MAGIC,    //
    BTRFS_SUPER_MAGIC,  //
    TMPFS_MAGIC,        //
    F2FS_SUPER_MAGIC,   //
};
#endif

}  // namespace

bool IsPlainFileSystem(std::uint32_t type) {
#if defined(__linux__)
  return std::find(kPlainTypes.begin(), kPlainTypes.end(), type) != kPlainTypes.end();
#else
  (void)type;
  return false;
#endif
}

bool LiesOnPlainFileSystem(int fd) {
#if defined(__linux__)
  struct statfs where {};
  return fstatfs(fd, &where) == 0 && IsPlainFileSystem(static_cast<std::uint32_t>(where.f_type));
#else
  (void)fd;
  return false;
#endif
}

bool IsMadeOnReading(int fd) {
#if defined(__linux__)
  struct statfs where {};
  return fstatfs(fd, &where) == 0 &&
         (where.f_type == PROC_SUPER_MAGIC || where.f_type == SYSFS_MAGIC);
#else
  (void)fd;
  return false;
#endif
}

}  // namespace tokensurvey
