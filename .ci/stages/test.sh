# shellcheck shell=bash
# The README's test command, from a fresh build folder: the whole suite in
# the dev build.
stage_test() {
  install_build_tools
  echo "README: cmake --workflow --preset test"
  run_workflow test dev
}
