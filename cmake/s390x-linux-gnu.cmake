# Cross build for IBM Z (Debian s390x), a big-endian 64-bit architecture,
# with g++-s390x-linux-gnu; the tests run under qemu-s390x. See
# linux-cross.cmake.
set(TOKENSURVEY_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TOKENSURVEY_LOADER ld64.so.1)
set(TOKENSURVEY_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
