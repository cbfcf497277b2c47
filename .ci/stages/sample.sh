# shellcheck shell=bash
# The README's sample command: it builds the tool, runs it on the sample
# tree and compares the report with sample/expected-report.txt.
stage_sample() {
  install_build_tools
  echo "README: cmake --workflow --preset sample"
  rm -rf build/release
  cmake --workflow --preset sample </dev/null
}
