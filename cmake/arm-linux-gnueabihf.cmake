# Cross build for 32-bit ARM with hardware floating point (Debian armhf,
# ARMv7 without NEON assumed) with g++-arm-linux-gnueabihf; the tests run
# under qemu-arm. See linux-cross.cmake.
set(TOKENSURVEY_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TOKENSURVEY_LOADER ld-linux-armhf.so.3)
set(TOKENSURVEY_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
