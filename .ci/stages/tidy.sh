# shellcheck shell=bash
# clang-tidy over the code in src/ (its unit tests aside) with the dev
# build's compile commands; the Windows layer does not compile here. Then
# no source of the scans may reach the platform's implementation.
stage_tidy() {
  install_build_tools clang-tidy
  if [[ ! -f build/dev/compile_commands.json ]]; then cmake --preset dev >/dev/null; fi
  find src -type f -name '*.cpp' ! -name '*_test.cpp' ! -path 'src/platform/windows/*' -print0 |
    xargs -0 -P "$(nproc)" -n 1 clang-tidy -p build/dev --quiet --warnings-as-errors='*'
  echo "clang-tidy finds nothing in src/"
  .ci/check_scan_includes
}
