#!/usr/bin/env bash
# Runs the Linux build and the Windows build (under Wine) on the same small
# trees, each from the same working directory beside its Source. Every
# Windows report must equal the Linux report byte for byte and the expected
# bytes written here; then the failure cases only Windows has, and the exit
# statuses for output that cannot be written.
#
#   compare_reports.sh LINUX_EXE WINDOWS_EXE SCRATCH_DIR
#
# Wine's settings (WINEPREFIX, WINEDEBUG, a running wineserver) come from the
# caller. Trees use ASCII names only: Wine shows other bytes through the
# Windows code page, and it does not list links that lead nowhere.
set -euo pipefail

linux_exe=$(realpath "$1")
windows_exe=$(realpath "$2")
mkdir -p "$3"
scratch=$(realpath "$3")
wine=${WINE:-wine}
# Reports are read through the script that starts a program again when Wine
# itself could not start it; the runs that test the output's failures call
# Wine directly, since the script holds the output until the run ends.
run_under_wine=$(realpath "$(dirname "$0")/../../cmake/run-under-wine.sh")

passed=0
failed=0
case_dir=

H='########## searching header files ##########,################,##,##,##,##,##,##,##\r\n'
S='\r\n\r\n########## sorted list of tokens ###########\r\n'
C='\r\n\r\n\r\n########## searching C files ###############\r\n'

new_case() {
  case_dir=$scratch/$1
  rm -rf "$case_dir"
  mkdir -p "$case_dir/Source" "$case_dir/work"
}

# put RELATIVE FORMAT: writes printf FORMAT's bytes to Source/RELATIVE.
put() {
  mkdir -p "$(dirname "$case_dir/Source/$1")"
  # shellcheck disable=SC2059
  printf "$2" >"$case_dir/Source/$1"
}

# Runs one build in the case's working directory; the exit status lands in
# the file NAME.status, standard output in NAME.out.
run_linux() {
  local status=0
  (cd -P "$case_dir/work" && timeout 300 "$linux_exe" </dev/null >"$case_dir/linux.out" \
    2>"$case_dir/linux.err") || status=$?
  echo "$status" >"$case_dir/linux.status"
}

run_windows() {
  local status=0
  (cd -P "$case_dir/work" && timeout 600 sh "$run_under_wine" "$wine" "$windows_exe" </dev/null \
    >"$case_dir/windows.out" 2>"$case_dir/windows.err") || status=$?
  echo "$status" >"$case_dir/windows.status"
}

pass() {
  passed=$((passed + 1))
  echo "ok   $1"
}

fail() {
  failed=$((failed + 1))
  echo "FAIL $1: $2"
}

# Shows where two files part, as bytes.
show_difference() {
  cmp "$1" "$2" || true
  diff <(od -An -c "$1") <(od -An -c "$2") | head -n 12 || true
}

# expect_same NAME FORMAT: both builds exit 0, the Windows report equals the
# Linux report, and both equal printf FORMAT's bytes.
expect_same() {
  local name=$1
  # shellcheck disable=SC2059
  printf "$2" >"$case_dir/expected"
  run_linux
  run_windows
  local linux_status windows_status
  linux_status=$(cat "$case_dir/linux.status")
  windows_status=$(cat "$case_dir/windows.status")
  if [[ $linux_status != 0 || $windows_status != 0 ]]; then
    fail "$name" "exit status Linux $linux_status, Windows $windows_status"
    cat "$case_dir/windows.err"
  elif ! cmp -s "$case_dir/windows.out" "$case_dir/linux.out"; then
    fail "$name" "the Windows report differs from the Linux report"
    show_difference "$case_dir/linux.out" "$case_dir/windows.out"
  elif ! cmp -s "$case_dir/windows.out" "$case_dir/expected"; then
    fail "$name" "the report differs from the expected bytes"
    show_difference "$case_dir/expected" "$case_dir/windows.out"
  else
    pass "$name"
  fi
}

# expect_windows_failure NAME FORMAT: the Windows build exits 1 with printf
# FORMAT's bytes, the failure report's address masked as XXXXXXXX.
expect_windows_failure() {
  local name=$1
  # shellcheck disable=SC2059
  printf "$2" >"$case_dir/expected"
  run_windows
  local status
  status=$(cat "$case_dir/windows.status")
  sed -E 's/^(Exception [A-Za-z]+ in module [^ ]+ at )[0-9A-F]{8}\./\1XXXXXXXX./' \
    "$case_dir/windows.out" >"$case_dir/windows.masked"
  if [[ $status != 1 ]]; then
    fail "$name" "exit status $status, not 1"
  elif ! cmp -s "$case_dir/windows.masked" "$case_dir/expected"; then
    fail "$name" "the report differs from the expected bytes"
    show_difference "$case_dir/expected" "$case_dir/windows.masked"
  else
    pass "$name"
  fi
}

# The README's own example.
new_case readme_example
put a.h '{ "ABS", T_FUN }\n{ "SGN, T_CMD }\n'
put b.c 'checkstring(p, "ELSE")\n'
expect_same readme_example "$H"'..\\Source\\a.h,ABS            , ,fP,  , ,  , , \r\n'\
'FORMAT ERROR: { "SGN, T_CMD }\r\n\r\n'"$S"',ABS, ,fP,  , ,  , , \r\n'"$C"\
'extracted from ..\\Source\\b.c\r\n ,ELSE\r\n\r\n'

# Every kind and both board variants; MX470 wins over MX170 in one path.
new_case marks
put top.h '{ "A", T_CMD }\n{ "B", T_FUN }\n{ "C", T_FNA }\n{ "D", T_OPER }\n{ "E", T_NA }\n'\
'{ "F", T_INV }\n{ "G", T_NAME }\n'
put MX170/p.h '{ "P", T_FUN },\n'
put MX170/MX470/x.h '{ "R", T_NA }\n'
put MX470/d.h '{ "Q", T_CMD | T_OPER }\n'
expect_same marks "$H"\
'..\\Source\\top.h,A              ,C,  ,  , ,  , , \r\n'\
',B              , ,fP,  , ,  , , \r\n'\
',C              , ,  ,fN, ,  , , \r\n'\
',D              , ,  ,  ,O,  , , \r\n'\
',E              , ,  ,  , ,NT, , \r\n'\
',F              , ,  ,  , ,  , , \r\n'\
',G              , ,  ,  , ,NT, , \r\n'\
'\r\n'\
'..\\Source\\MX170\\p.h,P              , ,fP,  , ,  ,1, \r\n'\
'\r\n'\
'..\\Source\\MX170\\MX470\\x.h,R              , ,  ,  , ,NT, ,4\r\n'\
'\r\n'\
'..\\Source\\MX470\\d.h,Q              ,C,  ,  ,O,  , ,4\r\n'\
'\r\n'"$S"\
',A,C,  ,  , ,  , , \r\n'\
',B, ,fP,  , ,  , , \r\n'\
',C, ,  ,fN, ,  , , \r\n'\
',D, ,  ,  ,O,  , , \r\n'\
',E, ,  ,  , ,NT, , \r\n'\
',F, ,  ,  , ,  , , \r\n'\
',G, ,  ,  , ,NT, , \r\n'\
',P, ,fP,  , ,  ,1, \r\n'\
',Q,C,  ,  ,O,  , ,4\r\n'\
',R, ,  ,  , ,NT, ,4\r\n'"$C"

# Token lines without a quoted name, one first in its file; names past 15
# bytes are not cut.
new_case format_error
put f.h '{ NOQUOTE, T_CMD }\n{ "OK", T_INV }\n{ "HALF, T_FUN }\n{ "SIXTEEN_BYTES_XY", T_FUN }\n'
expect_same format_error "$H"\
'..\\Source\\f.hFORMAT ERROR: { NOQUOTE, T_CMD }\r\n'\
',OK             , ,  ,  , ,  , , \r\n'\
'FORMAT ERROR: { "HALF, T_FUN }\r\n'\
',SIXTEEN_BYTES_XY, ,fP,  , ,  , , \r\n'\
'\r\n'"$S"\
',OK, ,  ,  , ,  , , \r\n'\
',SIXTEEN_BYTES_XY, ,fP,  , ,  , , \r\n'"$C"

# Equal names come out in the exchange procedure's order, not as found.
new_case duplicates
put a.h '{"B" T_CMD}\n{"B" T_FUN}\n{"B" T_FNA}\n{"A" T_OPER}\n{"A" T_NA}\n'
expect_same duplicates "$H"\
'..\\Source\\a.h,B              ,C,  ,  , ,  , , \r\n'\
',B              , ,fP,  , ,  , , \r\n'\
',B              , ,  ,fN, ,  , , \r\n'\
',A              , ,  ,  ,O,  , , \r\n'\
',A              , ,  ,  , ,NT, , \r\n'\
'\r\n'"$S"\
',A, ,  ,  ,O,  , , \r\n'\
',A, ,  ,  , ,NT, , \r\n'\
',B, ,  ,fN, ,  , , \r\n'\
',B,C,  ,  , ,  , , \r\n'\
',B, ,fP,  , ,  , , \r\n'"$C"

# The sorted list goes by bytes: upper case first, a prefix before the
# longer name, the empty name at the very top.
new_case sorted_order
put s.h '{"Print" T_CMD}\n{"z" T_CMD}\n{"PRINT" T_CMD}\n{"ENDIF" T_CMD}\n{"END" T_CMD}\n{"" T_CMD}\n'
expect_same sorted_order "$H"\
'..\\Source\\s.h,Print          ,C,  ,  , ,  , , \r\n'\
',z              ,C,  ,  , ,  , , \r\n'\
',PRINT          ,C,  ,  , ,  , , \r\n'\
',ENDIF          ,C,  ,  , ,  , , \r\n'\
',END            ,C,  ,  , ,  , , \r\n'\
',               ,C,  ,  , ,  , , \r\n'\
'\r\n'"$S"\
',,C,  ,  , ,  , , \r\n'\
',END,C,  ,  , ,  , , \r\n'\
',ENDIF,C,  ,  , ,  , , \r\n'\
',PRINT,C,  ,  , ,  , , \r\n'\
',Print,C,  ,  , ,  , , \r\n'\
',z,C,  ,  , ,  , , \r\n'"$C"

# CR and LF each end a line; byte 26 ends the file, mid-line too; NUL stays.
# The C file's lines end in CR LF, which reads as a line and an empty one.
new_case line_rules
put l.h '{ "CR", T_CMD }\r{ "LF", T_FUN }\n{ "CRLF", T_NA }\r\n\r\n{ "N\0L", T_INV }\n'\
'{ "LAST", T_OPER }\032{ "NEVER", T_CMD }\n'
put m.h '\032{ "GONE", T_CMD }\n'
put n.h '{ "NEXT", T_CMD }'
put c.c 'checkstring("ONE")\r\n  checkstring(p, "TWO");\r\nx = "no";\r\ncheckstring("HALF\r\n'\
'checkstring("END")\032checkstring("NO")\n'
expect_same line_rules "$H"\
'..\\Source\\l.h,CR             ,C,  ,  , ,  , , \r\n'\
',LF             , ,fP,  , ,  , , \r\n'\
',CRLF           , ,  ,  , ,NT, , \r\n'\
',N\0L            , ,  ,  , ,  , , \r\n'\
',LAST           , ,  ,  ,O,  , , \r\n'\
'\r\n'\
'..\\Source\\n.h,NEXT           ,C,  ,  , ,  , , \r\n'\
'\r\n'"$S"\
',CR,C,  ,  , ,  , , \r\n'\
',CRLF, ,  ,  , ,NT, , \r\n'\
',LAST, ,  ,  ,O,  , , \r\n'\
',LF, ,fP,  , ,  , , \r\n'\
',N\0L, ,  ,  , ,  , , \r\n'\
',NEXT,C,  ,  , ,  , , \r\n'"$C"\
'extracted from ..\\Source\\c.c\r\n'\
' ,ONE\r\n'\
' ,TWO\r\n'\
'checkstring("HALF\r\n'\
' ,END\r\n'\
'\r\n'

# Walk order: a directory's own files first, then each subdirectory's whole
# subtree; names compared with a-z read as A-Z, so ab.h comes before a_b.h.
# Matching ignores case; dot directories are passed over, and a directory
# named like a header is walked, not read.
new_case nested_case
for name in b.h A.h C.H ab.h a_b.h zeta/a.h Alpha/y.h Alpha/inner/x.h beta/a.h old.h/o.h \
  .git/hidden.h; do
  put "$name" "{ \"${name//[^A-Za-z]/}\", T_CMD }\\n"
done
put notes.txt '{ "TXT", T_CMD }\n'
put x.hpp '{ "HPP", T_CMD }\n'
put lower.c 'checkstring("LOWER")\n'
put Alpha/UPPER.C 'checkstring("UPPER")\n'
put Alpha/x.cc 'checkstring("CC")\n'
row() { printf '%s,%-15s,C,  ,  , ,  , , \\r\\n\\r\\n' "$1" "$2"; }
expect_same nested_case "$H"\
"$(row '..\\Source\\A.h' Ah)"\
"$(row '..\\Source\\ab.h' abh)"\
"$(row '..\\Source\\a_b.h' abh)"\
"$(row '..\\Source\\b.h' bh)"\
"$(row '..\\Source\\C.H' CH)"\
"$(row '..\\Source\\Alpha\\y.h' Alphayh)"\
"$(row '..\\Source\\Alpha\\inner\\x.h' Alphainnerxh)"\
"$(row '..\\Source\\beta\\a.h' betaah)"\
"$(row '..\\Source\\old.h\\o.h' oldhoh)"\
"$(row '..\\Source\\zeta\\a.h' zetaah)""$S"\
',Ah,C,  ,  , ,  , , \r\n'\
',Alphainnerxh,C,  ,  , ,  , , \r\n'\
',Alphayh,C,  ,  , ,  , , \r\n'\
',CH,C,  ,  , ,  , , \r\n'\
',abh,C,  ,  , ,  , , \r\n'\
',abh,C,  ,  , ,  , , \r\n'\
',betaah,C,  ,  , ,  , , \r\n'\
',bh,C,  ,  , ,  , , \r\n'\
',oldhoh,C,  ,  , ,  , , \r\n'\
',zetaah,C,  ,  , ,  , , \r\n'"$C"\
'extracted from ..\\Source\\lower.c\r\n ,LOWER\r\n\r\n'\
'extracted from ..\\Source\\Alpha\\UPPER.C\r\n ,UPPER\r\n\r\n'

# Links back up the tree end the walk there; a link to a file is a file.
new_case link_cycles
put top.h '{ "TOP", T_CMD }\n'
put sub/s.h '{ "SUB", T_FUN }\n'
ln -s .. "$case_dir/Source/sub/up"
ln -s . "$case_dir/Source/sub/self"
ln -s top.h "$case_dir/Source/same.h"
expect_same link_cycles "$H"\
'..\\Source\\same.h,TOP            ,C,  ,  , ,  , , \r\n\r\n'\
'..\\Source\\top.h,TOP            ,C,  ,  , ,  , , \r\n\r\n'\
'..\\Source\\sub\\s.h,SUB            , ,fP,  , ,  , , \r\n\r\n'"$S"\
',SUB, ,fP,  , ,  , , \r\n'\
',TOP,C,  ,  , ,  , , \r\n'\
',TOP,C,  ,  , ,  , , \r\n'"$C"

# Paths past what Windows' A functions take, relative and absolute: a header
# at every level of eight directories of 41 bytes each.
new_case deep_tree
expected_rows=
expected_sorted=
relative=
report='..\\Source'
for level in 1 2 3 4 5 6 7 8; do
  name=$(printf "d%d%039d" "$level" 0)
  relative+=$name/
  report+="\\\\$name"
  put "${relative}t.h" "{ \"LEVEL$level\", T_CMD }\\n"
  expected_rows+="$report"'\\t.h,'"LEVEL$level"'         ,C,  ,  , ,  , , \r\n\r\n'
  expected_sorted+=",LEVEL$level"',C,  ,  , ,  , , \r\n'
done
put "${relative}deep.c" 'checkstring("DEEP")\n'
expected_c="extracted from $report"'\\deep.c\r\n ,DEEP\r\n\r\n'
expect_same deep_tree "$H$expected_rows$S$expected_sorted$C$expected_c"

# More than one read block of input and several output blocks.
new_case large
put big.h "$(printf '{ "NAME%05d", T_CMD }\\r\\n' $(seq 0 11999))"
expected_rows=$(printf ',NAME%05d      ,C,  ,  , ,  , , \\r\\n' $(seq 0 11999))
expected_sorted=$(printf ',NAME%05d,C,  ,  , ,  , , \\r\\n' $(seq 0 11999))
expect_same large "$H"'..\\Source\\big.h'"$expected_rows"'\r\n'"$S$expected_sorted$C"

# Standard output redirected into the tree, with a report of more than one
# output block: each build passes over its own report, never reads it back.
# The Windows build's output is redirected by cmd, as on Windows: Wine cannot
# identify a standard handle that a Unix shell opened. A run that reads its
# own report stops at the file size limit.
new_case report_in_tree
put in.h "$(printf '{ "SGN, T_CMD }\\n%.0s' $(seq 9000))"
# shellcheck disable=SC2059
printf "$H"'..\\Source\\in.h'"$(printf 'FORMAT ERROR: { "SGN, T_CMD }\\r\\n%.0s' $(seq 9000))"'\r\n'"$S$C" \
  >"$case_dir/expected"
report_in_tree_status=
for build in linux windows; do
  status=0
  if [[ $build == linux ]]; then
    (cd -P "$case_dir/work" && ulimit -f 65536 && timeout 300 "$linux_exe" </dev/null \
      >../Source/out.h) || status=$?
  else
    (cd -P "$case_dir/work" && ulimit -f 65536 && timeout 600 "$wine" cmd /c \
      "$(winepath -w "$windows_exe") > ..\\Source\\out.h" </dev/null) || status=$?
  fi
  if [[ $status != 0 ]]; then
    report_in_tree_status+=" $build: exit status $status"
  elif ! cmp -s "$case_dir/Source/out.h" "$case_dir/expected"; then
    report_in_tree_status+=" $build: the report differs from the expected bytes"
    show_difference "$case_dir/expected" "$case_dir/Source/out.h"
  fi
done
if [[ -n $report_in_tree_status ]]; then
  fail report_in_tree "$report_in_tree_status"
else
  pass report_in_tree
fi

new_case empty_tree
expect_same empty_tree "$H$S$C"

new_case missing_root
rmdir "$case_dir/Source"
expect_same missing_root "$H$S$C"

# Failures only Windows has: file names Windows cannot open, although Wine
# lists them. What was found before the failure comes out first.
new_case invalid_name
put a.h '{ "ONE", T_CMD }\n'
put 'b?x.h' '{ "NEVER", T_CMD }\n'
put c.h '{ "NEVER", T_CMD }\n'
expect_windows_failure invalid_name "$H"'..\\Source\\a.h,ONE            ,C,  ,  , ,  , , \r\n\r\n'\
'Exception EInOutError in module tokensurvey.exe at XXXXXXXX.\nI/O error 123.\r\n'

new_case name_with_backslash
put a.c 'checkstring("ONE")\n'
put 'b\x.c' 'checkstring("NEVER")\n'
expect_windows_failure name_with_backslash "$H$S$C"\
'extracted from ..\\Source\\a.c\r\n ,ONE\r\n\r\n'\
'Exception EInOutError in module tokensurvey.exe at XXXXXXXX.\nInvalid filename.\r\n'

# Output that cannot be written ends the run with status 1, not a signal.
new_case full_disk
put a.h '{ "ONE", T_CMD }\n'
status=0
(cd -P "$case_dir/work" && timeout 600 "$wine" "$windows_exe" </dev/null >/dev/full \
  2>"$case_dir/windows.err") || status=$?
# Standard output failed, so the failure report is told on standard error.
if [[ $status != 1 ]]; then
  fail full_disk "exit status $status, not 1"
elif ! grep -qx 'I/O error 112.' <(tr -d '\r' <"$case_dir/windows.err"); then
  fail full_disk "standard error lacks the failure report: $(head -c 200 "$case_dir/windows.err")"
else
  pass full_disk
fi

new_case reader_quits
put big.h "$(printf '{ "NAME%05d", T_CMD }\n' $(seq 0 11999))"
status=$(
  cd -P "$case_dir/work"
  set +o pipefail
  timeout 600 "$wine" "$windows_exe" </dev/null 2>"$case_dir/windows.err" | head -c 100 >/dev/null
  echo "${PIPESTATUS[0]}"
)
# A reader that quit is no failure to tell: standard error stays empty.
if [[ $status != 1 ]]; then
  fail reader_quits "exit status $status, not 1"
elif [[ -s $case_dir/windows.err ]]; then
  fail reader_quits "standard error: $(head -c 200 "$case_dir/windows.err")"
else
  pass reader_quits
fi

echo "compared in ${SECONDS} s"
echo "$passed passed, $failed failed"
((failed == 0))
