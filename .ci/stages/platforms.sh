# shellcheck shell=bash
# The other rows of README's Platforms table, each its preset's workflow
# from a fresh build folder: release cross builds for arm64, s390x
# (big-endian), i686 and armhf (both 32-bit) with Debian's cross compilers,
# each building GoogleTest once from /usr/src/googletest, their tests run
# under qemu-user (cmake/linux-cross.cmake says how); the 64-bit cross
# and armhf builds once more under the sanitizers (under qemu-arm every
# program of that build holds the top gigabyte, which qemu would otherwise
# hand out without AddressSanitizer's shadow memory for it; see
# tests/support/qemu_arm_address_space.cpp); clang with libc++; and the
# native build under qemu-x86_64 -cpu Nehalem, a processor without AVX2,
# where the tool takes its SSE2 path. Every suite ends by comparing the
# sample tree's report (the sample_report test).
#
# What each runs is in its test preset, by label: the cases labelled
# emulation-heavy (minutes under qemu, nothing in them that differs by
# architecture) run natively, and under emulation on i686 alone, whose C
# library calls (open64, readdir64) the fault injection wraps differently
# from the 64-bit builds'; with them on every emulated target the 2-core run
# would come within 30 minutes of its 90-minute limit. The file of more than
# 4 GiB (large-file) runs on the 32-bit targets, where offsets could be 32
# bits. The sanitizer builds leave both out.

cross_tools=(g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-i686-linux-gnu g++-arm-linux-gnueabihf
  qemu-user googletest)

stage_arm64() {
  install_build_tools "${cross_tools[@]}"
  run_workflow arm64
}

stage_s390x() {
  install_build_tools "${cross_tools[@]}"
  run_workflow s390x
}

stage_i686() {
  install_build_tools "${cross_tools[@]}"
  run_workflow i686
}

stage_armhf() {
  install_build_tools "${cross_tools[@]}"
  run_workflow armhf
}

stage_arm64_asan() {
  install_build_tools "${cross_tools[@]}"
  run_workflow arm64-asan
}

stage_armhf_asan() {
  install_build_tools "${cross_tools[@]}"
  run_workflow armhf-asan
}

# The tool built, not run, and without its tests: AddressSanitizer on s390x
# maps its shadow memory at addresses above what qemu-user can give a guest
# on this machine.
stage_s390x_asan() {
  install_build_tools "${cross_tools[@]}"
  rm -rf build/s390x-asan
  cmake --workflow --preset s390x-asan </dev/null
  echo "s390x-asan links; it cannot run under qemu-s390x (no room for its shadow memory)"
}



stage_libcxx() {
  install_build_tools clang libc++-dev libc++abi-dev googletest
  run_workflow libcxx
  ldd build/libcxx/tokensurvey | grep -q 'libc++\.so'
  echo "build/libcxx/tokensurvey is linked to libc++"
}

# The AVX2 search must be among the skipped, for the processor's sake.
stage_nehalem() {
  install_build_tools qemu-user
  run_workflow nehalem nehalem 'avx2: this processor lacks AVX2'
}
