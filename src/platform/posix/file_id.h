// A file's identity from what fstat says of it: device and inode, which
// stay the same by whatever path or link the file is reached.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/directory_search.h"

namespace tokensurvey {

inline FileId IdOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace tokensurvey
