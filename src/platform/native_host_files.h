// The host the program runs on, as the executable and the host-behaviour
// tests make it: the one implementation of HostFiles the build picks.
#pragma once

#ifdef _WIN32
#include "platform/windows/host_files.h"
#else
#include "platform/posix/host_files.h"
#endif

namespace tokensurvey {

#ifdef _WIN32
using NativeHostFiles = WindowsHostFiles;
#else
using NativeHostFiles = PosixHostFiles;
#endif

}  // namespace tokensurvey
