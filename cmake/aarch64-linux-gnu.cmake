# Cross build for 64-bit ARM (Debian arm64) with g++-aarch64-linux-gnu; the
# tests run under qemu-aarch64. See linux-cross.cmake.
set(TOKENSURVEY_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TOKENSURVEY_LOADER ld-linux-aarch64.so.1)
set(TOKENSURVEY_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
