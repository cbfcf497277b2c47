# Native build with clang and LLVM's C++ library, libc++ (clang, libc++-dev,
# libc++abi-dev), instead of GCC and libstdc++. GoogleTest is built from
# Debian's sources (googletest) along with the tests, since the libgtest-dev
# package is built against libstdc++.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
set(TOKENSURVEY_GOOGLETEST_FROM_SOURCE ON CACHE BOOL "")
# Debian's Google Benchmark is built against libstdc++ as well: the sort
# benchmark is left out.
set(CMAKE_DISABLE_FIND_PACKAGE_benchmark ON CACHE BOOL "")
