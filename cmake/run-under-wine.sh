#!/bin/sh
# Runs a Windows program of the build under Wine, for CTest and the build's
# own runs: run-under-wine.sh WINE PROGRAM ARGS...
#
# On a loaded machine Wine itself now and then fails to start a program: it
# exits with a failing status before the program has written a byte. Every
# program this build runs writes something whenever it runs (a test program
# at least its banner), so such a start is tried again, up to five times,
# each retry said on standard error. A program that ran and failed, with
# any output at all, is never run again. The output is held until the run
# ends, and a signal to this script goes on to Wine's process.
wine=$1
shift
out=$(mktemp) || exit 70
err=$(mktemp) || exit 70
child=
trap 'rm -f "$out" "$err"' EXIT
exec 3<&0 # a program started in the background would read /dev/null
trap '[ -n "$child" ] && kill -TERM "$child" 2>/dev/null; exit 143' TERM INT HUP
try=1
while :; do
  "$wine" "$@" <&3 >"$out" 2>"$err" &
  child=$!
  wait "$child"
  status=$?
  child=
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$try" -ge 5 ]; then
    break
  fi
  try=$((try + 1))
  echo "run-under-wine.sh: Wine did not start $1 (status $status, no output); try $try of 5" >&2
  sleep "$try"
done
cat "$out"
cat "$err" >&2
exit "$status"
