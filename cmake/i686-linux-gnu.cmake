# Cross build for 32-bit x86 (Debian i386, which assumes an i686 without
# SSE2) with g++-i686-linux-gnu; the tests run under qemu-i386. See
# linux-cross.cmake.
set(TOKENSURVEY_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOKENSURVEY_LOADER ld-linux.so.2)
set(TOKENSURVEY_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
