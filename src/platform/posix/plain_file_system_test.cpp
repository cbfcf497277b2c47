// Which file systems the pass reads without an fstat per file: the local
// ones whose short reads mean the end and whose listings give fstat's
// inodes. Every other is read as before, an fstat per file.
#include "platform/posix/plain_file_system.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/posix/unique_fd.h"

namespace tokensurvey {
namespace {

#if defined(__linux__)
struct FileSystemCase {
  const char* name;
  std::uint32_t type;  // statfs f_type
  bool plain;
};

class PlainFileSystemTest : public ::testing::TestWithParam<FileSystemCase> {};

TEST_P(PlainFileSystemTest, IsTrustedOnlyWhenLocalAndPlain) {
  EXPECT_EQ(IsPlainFileSystem(GetParam().type), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Types, PlainFileSystemTest,
    ::testing::Values(
        FileSystemCase{"Ext4", 0xEF53, true},  // ext2 and ext3 too
        FileSystemCase{"Xfs", 0x58465342, true}, FileSystemCase{"Btrfs", 0x9123683E, true},
        FileSystemCase{"Tmpfs", 0x01021994, true}, FileSystemCase{"F2fs", 0xF2F52010, true},
        // May give a short read before the end, or list other inodes.
        FileSystemCase{"Nfs", 0x6969, false}, FileSystemCase{"Fuse", 0x65735546, false},
        FileSystemCase{"Overlay", 0x794C7630, false}, FileSystemCase{"Cifs", 0xFF534D42, false},
        FileSystemCase{"Smb2", 0xFE534D42, false}, FileSystemCase{"NineP", 0x01021997, false},
        FileSystemCase{"Ceph", 0x00C36400, false},
        // Files made as they are read, with a size of 0.
        FileSystemCase{"Proc", 0x9FA0, false}, FileSystemCase{"Sysfs", 0x62656572, false},
        FileSystemCase{"Unknown", 0, false}),
    [](const ::testing::TestParamInfo<FileSystemCase>& info) {
      return std::string(info.param.name);
    });

TEST(LiesOnPlainFileSystemTest, ProcIsNotPlain) {
  const UniqueFd proc(open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!proc.valid()) GTEST_SKIP() << "no /proc here";
  EXPECT_FALSE(LiesOnPlainFileSystem(proc.get()));
  EXPECT_FALSE(LiesOnPlainFileSystem(-1));
}
#endif

}  // namespace
}  // namespace tokensurvey
