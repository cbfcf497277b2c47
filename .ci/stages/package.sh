# shellcheck shell=bash
# The Debian package: built, checked by lintian, installed and run; its
# manual page and the documents' examples tried with the packaged tool; the
# README's install without GoogleTest; and the package built again elsewhere
# to check that it is reproducible.

# The page, as the build fills it in, must render without a warning, carry
# the project's version and the report's headers exactly as the tool writes
# them, and the failure report's first line with its address as XXXXXXXX
# (check_documents compares the rest with the tool's).
check_man_page() {
  local page=build/package/tokensurvey.1 version warnings rendered line
  version=$(dpkg-deb --field build/package/tokensurvey_*.deb Version)
  if ! grep -qE "^\.TH TOKENSURVEY 1 [0-9]{4}-[0-9]{2}-[0-9]{2} \"tokensurvey $version\"" "$page"; then
    echo "$page: the .TH line lacks the date or version $version: $(grep '^\.TH' "$page")"
    return 1
  fi
  warnings=$(groff -ww -man -z "$page" 2>&1)
  if [[ -n $warnings ]]; then
    echo "$warnings"
    return 1
  fi
  rendered=$(groff -man -Tascii -P-cbou "$page" | sed 's/^ *//')
  for line in \
    '########## searching header files ##########,################,##,##,##,##,##,##,##' \
    '########## sorted list of tokens ###########' \
    '########## searching C files ###############'; do
    if ! grep -qxF -- "$line" <<<"$rendered"; then
      echo "$page lacks: $line"
      return 1
    fi
  done
  if ! grep -qxF 'Exception EInOutError in module tokensurvey at XXXXXXXX.' <<<"$rendered"; then
    echo "$page lacks the failure report's first line"
    return 1
  fi
  echo "$page renders without warnings, as tokensurvey $version"
}

# The examples of the page and the README, tried: the tool's report on their
# tree must be the page's numbered example as man shows it (man squeezes
# blank lines, so the numbers keep its empty lines in view) and the README's
# example; the failure example must end the report with the failure report
# and exit 1; and `| head -c 100` must give the exit statuses both documents
# give it.
check_examples() {
  local tool=$PWD/build/package/tokensurvey page=$PWD/build/package/tokensurvey.1
  local tree status failure_report errors
  tree=$(mktemp -d)
  mkdir "$tree/Source"
  printf '{ "ABS", T_FUN }\n{ "SGN, T_CMD }\n' >"$tree/Source/a.h"
  printf 'checkstring(p, "ELSE")\n' >"$tree/Source/b.c"
  (cd "$tree" && mkdir work && cd work && "$tool" >report.txt)
  diff <(tr -d '\r' <"$tree/work/report.txt" | awk '{ printf "%d  %s\n", NR, $0 }' | sed 's/ *$//') \
    <(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" |
      awk '/^ +1  #/ { shown = 1 } shown && /^$/ { exit } shown' | sed 's/^ *//; s/ *$//')
  echo "man shows the page's example as the tool writes it, its three empty lines twice included"
  diff <(tr -d '\r' <"$tree/work/report.txt") \
    <(awk '/^For a tree holding only/ { found = 1 } found && /^```$/ { if (inside) exit; inside = 1; next }
           inside' README.md)
  echo "README's example is the tool's report"

  ln -s nowhere "$tree/Source/gone.c"
  status=0
  (cd "$tree/work" && "$tool" >report.txt) || status=$?
  [[ $status == 1 ]]
  failure_report=$'^Exception EInOutError in module tokensurvey at [0-9A-F]{8}\\.\nFile not found\\.$'
  [[ $(tail -n 2 "$tree/work/report.txt" | tr -d '\r') =~ $failure_report ]]
  echo "the failure example exits 1 and ends report.txt with the failure report"
  rm -rf "$tree"

  # The sample's report fits into the pipe before head quits; a report of
  # 128 KiB does not, and the writes after head has quit fail.
  status=$(cd sample/work && { "$tool" | head -c 100 >/dev/null; echo "${PIPESTATUS[0]}"; })
  [[ $status == 0 ]]
  tree=$(mktemp -d)
  mkdir "$tree/Source" "$tree/work"
  seq -f '{ "TOK%06g", T_CMD }' 2000 >"$tree/Source/t.h"
  status=$(cd "$tree/work" && { "$tool" 2>../errors | head -c 100 >/dev/null; echo "${PIPESTATUS[0]}"; })
  [[ $status == 1 && ! -s $tree/errors ]]
  rm -rf "$tree"
  echo "| head -c 100 gives 0 on the sample tree, 1 on a report larger than the pipe," \
    "and nothing on standard error"

  # Standard error hears of a failed write, but for a broken pipe.
  status=0
  errors=$(cd sample/work && "$tool" 2>&1 >/dev/full) || status=$?
  failure_report=$'^Exception EInOutError in module tokensurvey at [0-9A-F]{8}\\.\nI/O error 28\\.\r$'
  [[ $status == 1 && $errors =~ $failure_report ]]
  echo ">/dev/full gives 1 and the failure report on standard error"
}

# Lintian, Debian's own package checker: any error or warning fails the run.
# Information tags (-I) are shown too. One is expected and kept:
#   hardening-no-fortify-functions: the tool is built with
#   -D_FORTIFY_SOURCE=2 (its opens go through the checked __open_2 and
#   __openat_2). A memcpy, memmove, memset or read becomes a checked
#   __*_chk call only where the compiler knows the buffer's size but not the
#   length; the tool has no such call, and lintian looks for those alone.
# Any other that comes up is new and worth a look.
check_lintian() {
  local deb output status=0
  deb=$(echo build/package/tokensurvey_*.deb)
  output=$(lintian -I --fail-on error,warning "$deb" 2>&1) || status=$?
  output=$(grep -v '^running with root privileges' <<<"$output" || true)
  if [[ -n $output ]]; then echo "$output"; fi
  if ((status)); then
    echo "lintian fails ${deb##*/}"
    return 1
  fi
  echo "lintian -I finds no error and no warning in ${deb##*/}"
}

# README's Installing commands on a machine without GoogleTest: GoogleTest's
# headers are hidden from CMake, so the tests are not built, and the release
# builds and installs all the same. The bare stage tries the same on a
# machine that never had GoogleTest.
check_install_tree() {
  rm -rf build/release build/install
  cmake --preset release -DCMAKE_IGNORE_PATH=/usr/include |
    grep -F 'tests are not built: GoogleTest not found: no gtest/gtest.h'
  cmake --build --preset release >/dev/null
  cmake --install build/release --prefix build/install >/dev/null
  diff <(cd build/install && find . -type f | sort) - <<'FILES'
./bin/tokensurvey
./share/doc/tokensurvey/changelog.gz
./share/doc/tokensurvey/copyright
./share/man/man1/tokensurvey.1.gz
FILES
  echo "without GoogleTest, cmake --install puts the tool in bin/, its page in share/man/man1/"
  echo "and its copyright file and changelog in share/doc/tokensurvey/"
}

# GoogleTest is found by its header and libraries, never by its package
# files: those load GoogleMock's too, and a GoogleMock without its library
# stops the configure step there. A GTestConfig.cmake that fails, first on
# CMake's search path, must go unread.
check_googletest_search() {
  local prefix=$PWD/build/gtest-config-that-fails
  rm -rf "$prefix" build/release
  mkdir -p "$prefix/lib/cmake/GTest"
  echo 'message(FATAL_ERROR "GoogleTest package files read")' >"$prefix/lib/cmake/GTest/GTestConfig.cmake"
  cmake --preset release -DCMAKE_PREFIX_PATH="$prefix" | grep -F 'tests are built: GoogleTest found'
  rm -rf "$prefix" build/release
  echo "GoogleTest's package files go unread"
}

# Installs the package, runs the installed tool on the sample tree and looks
# for its page, then removes the package again, whether or not a step failed.
# Runs in a subshell of its own, so its trap is its own.
check_installed_package() {
  local deb
  deb=$(echo build/package/tokensurvey_*.deb)
  trap 'dpkg -r tokensurvey >/dev/null 2>&1 || true' EXIT
  dpkg -i "$deb" >/dev/null
  (cd sample/work && /usr/bin/tokensurvey) | cmp - sample/expected-report.txt
  test -f /usr/share/man/man1/tokensurvey.1.gz
  test -f /usr/share/doc/tokensurvey/copyright
  test -f /usr/share/doc/tokensurvey/changelog.gz
  if command -v man >/dev/null; then
    [[ $(man -w tokensurvey) == /usr/share/man/man1/tokensurvey.1.gz ]]
  fi
  dpkg -r tokensurvey >/dev/null
  trap - EXIT
  echo "installed ${deb##*/}: its report matches, its page is found; removed again"
}

# A copy of the tree, without its builds, in another folder.
copy_tree() {
  rm -rf "$1"
  mkdir -p "$1"
  tar --exclude=./build -cf - . | tar -xf - -C "$1"
}

# The package built again from a copy of the tree in another folder must be
# the same, byte for byte.
check_reproducible_package() {
  local copy=$1 first second
  (cd "$copy" && cmake --workflow --preset package >/dev/null)
  first=$(echo build/package/tokensurvey_*.deb)
  second=$(echo "$copy"/build/package/tokensurvey_*.deb)
  cmp "$first" "$second"
  echo "$first and $second are the same: $(sha256sum <"$first" | cut -c1-16)"
}

# Two source trees without git (git archive of the commit), built with a
# SOURCE_DATE_EPOCH a month after now, must give the same package: the
# times in it are SOURCE_DATE_EPOCH, not the time of either build.
check_reproducible_without_git() {
  local top=build/reproducible/archive name epoch packages=()
  epoch=$(($(date +%s) + 30 * 86400))
  rm -rf "$top"
  for name in first second; do
    mkdir -p "$top/$name"
    git archive --format=tar HEAD | tar -xf - -C "$top/$name"
    (cd "$top/$name" && SOURCE_DATE_EPOCH=$epoch cmake --workflow --preset package >/dev/null)
    packages+=("$(echo "$top/$name"/build/package/tokensurvey_*.deb)")
  done
  cmp "${packages[@]}"
  echo "two builds of git archive HEAD with SOURCE_DATE_EPOCH=$epoch (ahead of now) give the same" \
    "package: $(sha256sum <"${packages[0]}" | cut -c1-16)"
}

stage_package() {
  install_build_tools groff dpkg-dev file lintian man-db git
  echo "README: cmake --workflow --preset package"
  rm -rf build/package
  cmake --workflow --preset package >/dev/null
  check_lintian
  (check_installed_package)
  check_man_page
  check_examples
  check_install_tree
  check_googletest_search
  copy_tree build/reproducible/tokensurvey-copy
  check_reproducible_package build/reproducible/tokensurvey-copy
  if git rev-parse --git-dir >/dev/null 2>&1; then
    check_reproducible_without_git
  else
    echo "not a git clone: the package is not built from git archive folders"
  fi
}
