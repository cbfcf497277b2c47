# shellcheck shell=bash
# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
stage_asan() {
  install_build_tools
  run_workflow asan
}
