# Helpers the CI stages share; sourced by .ci/run, which runs from the top
# of the tree with `set -euo pipefail`.
# shellcheck shell=bash

# The test presets leave the number of tests run at once to CTest, which
# reads it from here: one per core.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# A command that downloads, run up to four times, 15, 30 and 60 s apart, so
# that a mirror out of reach for a while fails no run.
retry_download() {
  local pause
  for pause in 15 30 60; do
    "$@" && return 0
    echo "failed; again in $pause s: $*"
    sleep "$pause"
  done
  "$@"
}

install_missing() {
  local missing=() package
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    # An index that fails to download is an error only with --error-on=any;
    # the lists already there may do when every try fails. Another apt on
    # the machine holding its lock is waited for.
    local waiting=(-o DPkg::Lock::Timeout=600 -o Acquire::Retries=5)
    retry_download apt-get "${waiting[@]}" update -qq --error-on=any </dev/null || true
    retry_download env DEBIAN_FRONTEND=noninteractive \
      apt-get "${waiting[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null
  fi
}

# What every build stage needs: the packages of the README's Quick start and
# no more, so that a stage fails where the README's line lacks one (the bare
# stage tries the line on a machine that has nothing else), and python3 for
# check_skips.
install_build_tools() {
  install_missing cmake ninja-build g++ libgtest-dev python3 "$@"
}

# The skipped tests of a build's last test run, each with its reason; fails
# when a reason is not one .ci/allowed-skips allows for that build and user.
# With -r REGEX, that reason must also be among them.
check_skips() {
  local required=()
  if [[ $1 == -r ]]; then
    required=(--require "$2")
    shift 2
  fi
  python3 .ci/check_skips.py --build "$1" --allowed .ci/allowed-skips "${required[@]}" \
    "build/$1/test-results.xml"
}

# A workflow preset from a fresh build folder, then the check of its skips:
#   run_workflow WORKFLOW [BUILD [REQUIRED-SKIP-REGEX]]
# BUILD is the configure preset the workflow uses, WORKFLOW by default.
run_workflow() {
  local workflow=$1 build=${2:-$1} required=()
  if (($# > 2)); then required=(-r "$3"); fi
  rm -rf "build/$build"
  cmake --workflow --preset "$workflow" </dev/null
  check_skips "${required[@]}" "$build"
}

# Wine, for the Windows stage: a prefix inside the build folder, its own
# temporary folder, and no dialog. The same settings stop it again, so that
# the server is found whichever stage ran last.
windows_build=$(pwd -P)/build/windows
wine_environment=(WINEPREFIX="$windows_build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  LC_ALL=C.UTF-8 TMPDIR="$windows_build/tmp")

stop_wine() {
  if [[ -d $windows_build/wine ]] && command -v wineserver >/dev/null; then
    env "${wine_environment[@]}" timeout -k 5 60 wineserver -k </dev/null >/dev/null 2>&1 || true
    env "${wine_environment[@]}" timeout -k 5 60 wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
}

# Every process started by this run carries the run's mark in its
# environment, whoever started it (Wine's services too). find_processes_left
# lists those alive but this shell in left_pids and left_commands, with
# bash's built-ins alone, in this shell, so that the search itself starts no
# process.
export TOKENSURVEY_CI_RUN="$$.$SECONDS.$RANDOM"
left_pids=()
left_commands=()
find_processes_left() {
  local process variable command
  left_pids=()
  left_commands=()
  for process in /proc/[0-9]*; do
    [[ ${process#/proc/} == "$$" || ! -r $process/environ ]] && continue
    # A process may end while it is read: what it leaves is no error.
    {
      while IFS= read -r -d '' variable; do
        if [[ $variable == "TOKENSURVEY_CI_RUN=$TOKENSURVEY_CI_RUN" ]]; then
          command=
          while IFS= read -r -d '' variable; do command+="$variable "; done <"$process/cmdline"
          left_pids+=("${process#/proc/}")
          left_commands+=("$command")
          break
        fi
      done <"$process/environ"
    } 2>/dev/null || true
  done
}

# Run at the end of every run, passed or failed: Wine is stopped, and no
# process of the run may be left (those that are, are ended, and the run
# fails).
finish_run() {
  local status=$? waited i
  trap - EXIT
  stop_wine
  for ((waited = 0; waited < 60; waited++)); do
    find_processes_left
    ((${#left_pids[@]})) || break
    sleep 1
  done
  if ((${#left_pids[@]})); then
    echo "processes of this run still alive after ${waited} s:"
    for i in "${!left_pids[@]}"; do
      echo "  ${left_pids[i]}: ${left_commands[i]}"
      kill -KILL "${left_pids[i]}" 2>/dev/null || true
    done
    status=1
  else
    echo "no process of this run is left"
  fi
  exit "$status"
}
