// The size of a name in a record that getdents64 wrote, measured without a
// look at every byte of the name.
#pragma once

#include <cstddef>  // and with it the C library's own macros

#if defined(__linux__) && defined(__GLIBC__)
#include <dirent.h>

namespace tokensurvey {

// Linux ends a record with the name's terminating zero and pads it to a
// multiple of eight bytes, so the zero lies in the record's last eight
// bytes, and is the first zero there once the bytes of the record's header
// among them are set aside. A record padded further (by a kernel that only
// emulates Linux) has its name measured whole.
std::size_t ListedNameSize(const dirent64& entry);

}  // namespace tokensurvey
#endif
