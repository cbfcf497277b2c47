// What the host must know of the file system a file lies on: whether the
// pass may read it without an fstat per file (its reads and listings say
// plainly what fstat would; the walk asks once per device it meets), and
// whether the kernel makes its files as they are read.
#pragma once

#include <cstdint>

namespace tokensurvey {

// Whether the file system of this statfs f_type (a 32-bit magic number,
// whatever the width of the field) is local and plain: a read
// of a regular file that gives fewer bytes than asked has met the file's end
// at that moment, and a listing's entries carry the inodes fstat gives.
// Network and FUSE file systems may give short reads anywhere, overlayfs
// lists inodes other than its files', and proc and sys make their files as
// they are read; none of them is plain.
bool IsPlainFileSystem(std::uint32_t type);

// The same of the file system the descriptor fd lies on; false where it
// cannot be asked.
bool LiesOnPlainFileSystem(int fd);

// Whether the file open on fd lies where the kernel makes files as they are
// read (proc and sys), and gives them a size of 0 whatever they hold.
bool IsMadeOnReading(int fd);

}  // namespace tokensurvey
