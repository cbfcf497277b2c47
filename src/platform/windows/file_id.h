// A file's identity from what GetFileInformationByHandle says of it: the
// volume serial number and file index, which stay the same by whatever path,
// junction or link the file is reached.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/directory_search.h"

namespace tokensurvey {

inline FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace tokensurvey
