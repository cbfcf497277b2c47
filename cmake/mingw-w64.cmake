# Cross build for 64-bit Windows from Linux with Debian's MinGW-w64
# (g++-mingw-w64-x86-64). The -posix compilers, because GoogleTest needs the
# C++ thread library that the -win32 thread model leaves out. Linked
# statically, so the .exe runs without any MinGW DLL beside it, and without a
# link time in its header, so two builds of one commit give the same .exe.
# Tests run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# Through a script that starts a program again when Wine itself could not
# start it, which a loaded machine makes happen now and then.
find_program(TOKENSURVEY_WINE NAMES wine wine64)
if(TOKENSURVEY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh ${TOKENSURVEY_WINE})
endif()
