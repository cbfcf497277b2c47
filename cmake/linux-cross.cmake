# Shared part of the Linux cross toolchain files (aarch64-linux-gnu.cmake and
# the others beside it), which set TOKENSURVEY_TRIPLE, CMAKE_SYSTEM_PROCESSOR,
# TOKENSURVEY_LOADER (the dynamic loader's file name) and TOKENSURVEY_QEMU
# (the qemu-user program for the architecture), then include this file.
#
# The compilers are Debian's cross compilers (g++-<triple>), the sysroot is
# /usr/<triple> from the matching libc6-dev-*-cross packages. The programs
# are linked to find their loader and libraries in that sysroot, so qemu-user
# runs them on this machine as they are, without -L: qemu's -L would send
# every absolute path the program opens, / included, into the sysroot first,
# and the tests open real paths. A program meant for the target machine
# itself is configured with -DTOKENSURVEY_SYSROOT_LOADER=OFF.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TOKENSURVEY_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TOKENSURVEY_TRIPLE}-g++)

set(tokensurvey_sysroot /usr/${TOKENSURVEY_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${tokensurvey_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Read at every configure, not only the first, so that the option can be
# turned on and off in an existing build folder: the flags go into a
# variable that shadows the cache for this configure (they end every link
# line), not into the cache, which only the first configure seeds.
set(TOKENSURVEY_SYSROOT_LOADER ON CACHE BOOL
    "Link the programs to find their loader and libraries in ${tokensurvey_sysroot}")
if(TOKENSURVEY_SYSROOT_LOADER)
  # An old-style RPATH, not a RUNPATH: it holds for the libraries' own
  # dependencies too (libm for libstdc++), not only for the program's.
  set(tokensurvey_sysroot_flags
      "-Wl,--dynamic-linker=${tokensurvey_sysroot}/lib/${TOKENSURVEY_LOADER} -Wl,-rpath,${tokensurvey_sysroot}/lib -Wl,--disable-new-dtags")
else()
  set(tokensurvey_sysroot_flags "")
endif()
foreach(language C CXX)
  set(CMAKE_${language}_STANDARD_LIBRARIES
      "${tokensurvey_sysroot_flags} $CACHE{CMAKE_${language}_STANDARD_LIBRARIES}")
endforeach()

# CTest starts the test programs through the emulator, and the end-to-end
# tests start the tool through a wrapper that calls it (tests/CMakeLists.txt).
find_program(TOKENSURVEY_QEMU_PROGRAM NAMES ${TOKENSURVEY_QEMU})
if(TOKENSURVEY_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOKENSURVEY_QEMU_PROGRAM})
endif()
