# shellcheck shell=bash
# The fuzz preset replays the seeds; the run after it keeps what it learns
# in build/fuzz/corpus, never in fuzz/corpus, and fails on any finding,
# which it leaves in build/fuzz/ as crash-*, leak-* or timeout-*.
stage_fuzz() {
  install_build_tools clang libclang-rt-14-dev
  rm -rf build/fuzz
  cmake --workflow --preset fuzz </dev/null
  mkdir -p build/fuzz/corpus
  build/fuzz/fuzz/tokensurvey_report_fuzzer -max_total_time=60 -timeout=60 -rss_limit_mb=4096 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix=build/fuzz/ build/fuzz/corpus fuzz/corpus \
    </dev/null
  echo "fuzzing found nothing in 60 s"
}
