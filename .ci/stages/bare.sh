# shellcheck shell=bash
# The README's install lines on a bare machine: a Debian root as debootstrap
# makes it (minbase, this machine's release and mirror) gets the packages of
# one line at a time, each section's commands run word for word in a copy of
# the tree of its own, and each must pass on what its line installed:
#   Installing's commands on `apt-get install cmake ninja-build g++`, so
#     without GoogleTest;
#   then the Quick start's two on its line (the root then holds that line's
#     packages and nothing else);
#   then the Debian package's two, and the installed tool run.
# Lines and commands are read from the README itself. Every command in the
# root runs in a mount and PID namespace of its own (unshare): its /proc,
# /sys and /dev/pts go when it ends, and so does every process it left, even
# when the run is killed. Downloads are retried; when they keep failing
# and this machine's own apt-get cannot reach its mirrors either, the stage
# is skipped, saying so. A package the mirror does not have, or a command
# that fails, fails it. The base system's packages are
# kept in /var/cache/tokensurvey-ci, so that a later run on the same
# machine downloads only the lines' packages.

bare_top=$(pwd -P)/build/bare
bare_cache=/var/cache/tokensurvey-ci

# The text of the README section under the heading $1, up to the next one.
bare_section() {
  awk -v heading="$1" '$0 == heading { found = 1; next } found && /^## / { exit } found' README.md
}

# The packages of the $2-th (from 1) `apt-get install ...` of the section
# text $1; a line may wrap inside the quotes.
# shellcheck disable=SC2016  # the backquotes are Markdown's
bare_install_line() {
  tr '\n' ' ' <<<"$1" | grep -oE '`apt-get install [^`]+`' | sed -n "$2p" |
    sed -E 's/^`apt-get install +//; s/`$//; s/  +/ /g; s/ $//'
}

# The $2-th (from 1) indented code block of the section text $1, as the
# commands it holds, one a line.
bare_code_block() {
  awk -v wanted="$2" '
    /^    / { if (!inside) blocks++; inside = 1; if (blocks == wanted) { sub(/^ +/, ""); print }; next }
    { inside = 0 }' <<<"$1"
}

# The mirror of this machine's apt sources for the release $1 (one-line
# sources.list files or deb822 .sources files), deb.debian.org if none.
bare_mirror() {
  local file mirror=
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file && -z $mirror ]] || continue
    mirror=$(awk -v suite="$1" '
      { sub(/\[[^]]*\]/, "") }
      $1 == "deb" && $3 == suite { print $2; exit }' "$file")
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file && -z $mirror ]] || continue
    mirror=$(awk -v suite="$1" '
      function flush() {
        if (!found && deb && enabled && uris != "" && (" " suites " ") ~ (" " suite " ")) {
          split(uris, uri, " "); print uri[1]; found = 1
        }
        deb = 0; enabled = 1; uris = ""; suites = ""
      }
      BEGIN { enabled = 1 }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { deb = (" " $0 " ") ~ / deb / }
      /^Enabled:/ { enabled = $2 != "no" }
      /^URIs:/ { uris = substr($0, 6) }
      /^Suites:/ { suites = substr($0, 8) }
      END { flush() }' "$file")
  done
  echo "${mirror:-http://deb.debian.org/debian}"
}

# Runs a command in the root $1 as a user's shell would, as root, in a
# namespace of its own with the root's own /proc, /sys, /dev/pts and
# /dev/shm: on leaving it the kernel ends every process the command left
# and drops the mounts. --kill-child ends the namespace with unshare.
# shellcheck disable=SC2016  # the script expands its own arguments
bare_chroot() {
  local root=$1
  shift
  unshare --mount --pid --fork --kill-child --propagation private -- bash -c '
    set -e
    root=$1
    shift
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive TOKENSURVEY_CI_RUN="$TOKENSURVEY_CI_RUN" \
      "$@"' bash "$root" "$@" </dev/null
}

# Runs a step with its output in the log $1 (build/bare/NAME.log) and says
# how long it took; a step that fails shows the end of its log.
bare_logged() {
  local name=$1 started=$SECONDS
  shift
  if ! "$@" >"$bare_top/$name.log" 2>&1; then
    echo "failed after $((SECONDS - started)) s: $*"
    tail -n 60 "$bare_top/$name.log"
    return 1
  fi
  echo "  $name: $((SECONDS - started)) s"
}

# The packages of one README line installed in the root $1, as apt-get does
# without recommends, so that what a package only recommends hides no
# missing one. A name the mirror does not know, or packages that cannot go
# together, fail (apt-get's plan, made from the lists alone); downloads are
# retried, and if they keep failing the line is left uninstalled and the
# status is 2.
bare_install() {
  local root=$1 name=$2
  shift 2
  echo "apt-get install $*"
  if ! bare_logged "$name-plan" bare_chroot "$root" apt-get install -s -y --no-install-recommends "$@"; then
    echo "apt-get cannot install the README's line: $*"
    return 1
  fi
  if ! bare_logged "$name-download" retry_download bare_chroot "$root" \
    apt-get install -y -qq --download-only --no-install-recommends "$@"; then
    if bare_mirror_down; then return 2; fi
    return 1
  fi
  bare_logged "$name" bare_chroot "$root" apt-get install -y -qq --no-install-recommends "$@"
}

# debootstrap's download of the base system of the release $2 from the
# mirror $3 into the tarball $1, each time into an empty folder.
bare_fetch() {
  rm -rf --one-file-system "$bare_top/fetch"
  debootstrap --variant=minbase --make-tarball="$1" "$2" "$bare_top/fetch" "$3"
}

# Whether this machine's own apt-get fails to reach its mirrors too: only
# then is a failed download none of the stage's doing.
bare_mirror_down() {
  ! apt-get update -qq --error-on=any </dev/null >/dev/null 2>&1
}

# The root of the release $2 for the architecture $3 from the mirror $4 in
# the folder $1, from the cached base system, which is fetched when it is
# missing or older than 30 days. Status 2 when it cannot be fetched.
bare_make_root() {
  local root=$1 suite=$2 architecture=$3 mirror=$4 tarball fetched
  tarball=$bare_cache/debootstrap-$suite-minbase-$architecture.tgz
  mkdir -p "$bare_cache"
  if [[ -s $tarball ]] && [[ -z $(find "$tarball" -mtime +30) ]] &&
    bare_logged debootstrap debootstrap --variant=minbase --unpack-tarball="$(realpath "$tarball")" \
      "$suite" "$root" "$mirror"; then
    echo "debootstrap: $suite from the base system cached in $tarball"
    return 0
  fi
  # Fetched under a name of this run's own and then renamed, so that a
  # run beside it never unpacks half a file.
  fetched=$(realpath "$tarball").$$.new
  rm -rf --one-file-system "$root" "$fetched"
  if ! bare_logged debootstrap-fetch retry_download bare_fetch "$fetched" "$suite" "$mirror"; then
    rm -f "$fetched"
    if bare_mirror_down; then return 2; fi
    return 1
  fi
  rm -rf --one-file-system "$bare_top/fetch"
  mv "$fetched" "$tarball" || return 1
  bare_logged debootstrap debootstrap --variant=minbase --unpack-tarball="$(realpath "$tarball")" \
    "$suite" "$root" "$mirror" || return 1
  echo "debootstrap: $suite from $mirror, its base system now cached in $tarball"
}

# The tree as git would commit it (tracked and new files, without the
# ignored ones), or without git the folder but its builds, into $1.
bare_copy_tree() {
  mkdir -p "$1"
  if git rev-parse --git-dir >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      tar --null --no-recursion --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$1"
  else
    tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$1"
  fi
}

# The commands of a README block, run word for word by bash in the copy of
# the tree /root/$2 inside the root $1, each echoed as it runs.
bare_run_block() {
  local root=$1 copy=$2 block=$3
  bare_chroot "$root" bash -e -x -c "cd /root/$copy && $block"
}

stage_bare() {
  install_missing debootstrap python3
  local quick installing quick_line installing_line package_line suite architecture mirror
  local root=$bare_top/root status started=$SECONDS
  quick=$(bare_section '## Quick start')
  installing=$(bare_section '## Installing')
  quick_line=$(bare_install_line "$quick" 1)
  installing_line=$(bare_install_line "$installing" 1)
  package_line=$(bare_install_line "$installing" 2)
  if [[ -z $quick_line || -z $installing_line || -z $package_line ]] ||
    [[ -z $(bare_code_block "$quick" 2) || -z $(bare_code_block "$installing" 2) ]]; then
    echo "README.md: the Quick start lacks its apt-get line or its two commands, or Installing"
    echo "its two apt-get lines or the commands of the install and of the package"
    return 1
  fi
  # shellcheck source=/dev/null
  suite=$(source /etc/os-release && echo "$VERSION_CODENAME")
  architecture=$(dpkg --print-architecture)
  mirror=$(bare_mirror "$suite")

  rm -rf --one-file-system "$bare_top"
  mkdir -p "$bare_top"
  status=0
  bare_make_root "$root" "$suite" "$architecture" "$mirror" || status=$?
  if ((status == 2)); then
    echo "NOT TRIED: debootstrap could not fetch $suite from $mirror ($bare_top/debootstrap-fetch.log)"
    return 0
  fi
  ((status == 0))
  # The machine's own sources, so that apt-get in the root reaches the same
  # mirror and releases (updates and security too).
  rm -f "$root/etc/apt/sources.list"
  cp -p /etc/apt/sources.list "$root/etc/apt/" 2>/dev/null || true
  find /etc/apt/sources.list.d -maxdepth 1 \( -name '*.list' -o -name '*.sources' \) \
    -exec cp -p {} "$root/etc/apt/sources.list.d/" \;
  if ! bare_logged apt-get-update retry_download bare_chroot "$root" apt-get update --error-on=any; then
    if bare_mirror_down; then
      echo "NOT TRIED: the mirrors are out of reach ($bare_top/apt-get-update.log)"
      return 0
    fi
    echo "apt-get update fails in the root, but not on this machine"
    return 1
  fi
  echo "a bare $suite root in $((SECONDS - started)) s"
  bare_copy_tree "$root/root/installing"
  bare_copy_tree "$root/root/quick"
  bare_copy_tree "$root/root/package"

  # shellcheck disable=SC2086  # the lines are lists of package names
  {
    status=0
    bare_install "$root" installing-packages $installing_line || status=$?
    if ((status == 0)); then
      echo "README's Installing, without GoogleTest:"
      bare_logged installing bare_run_block "$root" installing "$(bare_code_block "$installing" 1)"
      grep -F 'tokensurvey: tests are not built: GoogleTest not found' "$bare_top/installing.log"
      diff <(cd "$root/usr/local" && find . -type f | sort) - <<'FILES'
./bin/tokensurvey
./share/doc/tokensurvey/changelog.gz
./share/doc/tokensurvey/copyright
./share/man/man1/tokensurvey.1.gz
FILES
      bare_chroot "$root" sh -c 'cd /root/installing/sample/work && /usr/local/bin/tokensurvey' |
        cmp - sample/expected-report.txt
      echo "installed in /usr/local: the tool, its page, its copyright file and changelog;" \
        "its report on the sample tree is the expected one"
      bare_install "$root" quick-packages $quick_line || status=$?
    fi
    if ((status == 0)); then
      echo "README's Quick start:"
      bare_logged quick-sample bare_run_block "$root" quick "$(bare_code_block "$quick" 1)"
      grep -F 'is identical to' "$bare_top/quick-sample.log"
      bare_logged quick-test bare_run_block "$root" quick "$(bare_code_block "$quick" 2)"
      grep -E '^[0-9]+% tests passed' "$bare_top/quick-test.log"
      python3 .ci/check_skips.py --build dev --allowed .ci/allowed-skips \
        "$root/root/quick/build/dev/test-results.xml"
      bare_install "$root" package-packages $package_line || status=$?
    fi
    if ((status == 0)); then
      echo "README's Debian package:"
      bare_logged package bare_run_block "$root" package "$(bare_code_block "$installing" 2)"
      bare_chroot "$root" sh -c 'cd /root/package/sample/work && /usr/bin/tokensurvey' |
        cmp - sample/expected-report.txt
      echo "$(cd "$root/root/package" && echo build/package/tokensurvey_*.deb) installed;" \
        "/usr/bin/tokensurvey's report on the sample tree is the expected one"
    fi
  }
  if ((status == 2)); then
    echo "NOT TRIED to the end: the packages could not be downloaded ($bare_top/*-download.log)"
    return 0
  fi
  ((status == 0))
  rm -rf --one-file-system "$bare_top"
  echo "the README's install lines and commands pass on a bare $suite in $((SECONDS - started)) s"
}
