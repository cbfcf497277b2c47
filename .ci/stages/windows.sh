# shellcheck shell=bash
# windows_build and wine_environment come from .ci/lib.sh.
# shellcheck disable=SC2154
# Windows: the native Win32 build, cross-built with MinGW-w64 and run under
# Wine. Its unit tests run through CTest, its zip is made and checked, and
# its reports must equal the Linux build's byte for byte
# (tests/windows/compare_reports.sh). Then the .exe and the zip built again
# in another folder must be the same.

# The zip holds the program, the README, the license and the manual as plain
# text, side by side in one folder.
unpack_windows_zip() {
  local zip folder unpacked
  zip=$(echo "$windows_build"/tokensurvey-*-win64.zip)
  folder=$(basename "$zip" .zip)
  unpacked=$windows_build/unzipped
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$zip")
  diff <(cd "$unpacked" && find . -type f | sort) - <<FILES
./$folder/LICENSE.txt
./$folder/README.md
./$folder/tokensurvey.exe
./$folder/tokensurvey.txt
FILES
  cmp LICENSE "$unpacked/$folder/LICENSE.txt"
  cmp README.md "$unpacked/$folder/README.md"
  # Plain text: no overstriking and no escape sequences, and the whole page.
  if grep -q $'[\b\033]' "$unpacked/$folder/tokensurvey.txt"; then
    echo "$folder/tokensurvey.txt is not plain text"
    return 1
  fi
  grep -qx 'SEE ALSO' "$unpacked/$folder/tokensurvey.txt"
  echo "${zip##*/} holds tokensurvey.exe, README.md, LICENSE.txt and the manual as text"
}

# The same commit built in another folder, without the tests, must give the
# same .exe and the same zip. The linker writes no time into the .exe's
# header; strip, making the zip's copy, writes SOURCE_DATE_EPOCH there, and
# the header's checksum follows from the rest. cpack builds what it packs:
# after the configure step, `cpack --preset windows` alone makes the zip.
check_reproducible_windows() {
  local copy=$PWD/build/reproducible/windows-copy file exe windows_exe=$1
  rm -rf "$copy"
  mkdir -p "$copy"
  tar --exclude=./build -cf - . | tar -xf - -C "$copy"
  (cd "$copy" && cmake --preset windows -DTOKENSURVEY_BUILD_TESTS=OFF >/dev/null &&
    cpack --preset windows >/dev/null)
  for file in tokensurvey.exe "$(basename "$windows_build"/tokensurvey-*-win64.zip)"; do
    cmp "$windows_build/$file" "$copy/build/windows/$file"
    echo "build/windows/$file and ${copy#"$PWD"/}/build/windows/$file are the same:" \
      "$(sha256sum <"$windows_build/$file" | cut -c1-16)"
  done
  for exe in "$windows_build/tokensurvey.exe" "$windows_exe"; do
    echo "${exe#"$PWD"/}: $(x86_64-w64-mingw32-objdump -p "$exe" | grep -E '^(Time/Date|CheckSum)' |
      tr -s '\t\n' '  ')"
  done
}

# Wine's settings (wine_environment, .ci/lib.sh) hold in this stage's
# subshell alone.
stage_windows() (
  # The amd64 wine and wine64 packages are enough for a 64-bit .exe: no i386.
  install_build_tools g++-mingw-w64-x86-64 googletest wine wine64 groff
  cd -P . || exit
  export "${wine_environment[@]}"
  rm -rf "$windows_build"
  mkdir -p "$WINEPREFIX" "$TMPDIR"
  cmake --preset windows >/dev/null
  cmake --build --preset windows
  # The server and Wine's own services (services.exe, winedevice.exe, ...)
  # are started first, with no pipe of ours: whichever wine call starts
  # them, they keep that call's output open after it has ended, and a test
  # whose output never closes never ends. With the server kept running, the
  # services that wineboot starts stay up for every later call.
  # The time bounds below only keep a Wine that hangs from taking the whole
  # run: each is wide, since Wine on a busy 2-core host is many times slower.
  timeout -k 5 60 wineserver -p </dev/null >"$windows_build/wineserver.log" 2>&1
  local wine_start=$SECONDS
  timeout -k 10 900 wineboot -i </dev/null >"$windows_build/wineboot.log" 2>&1
  echo "wine prefix ready in $((SECONDS - wine_start)) s"

  echo "== unit tests under Wine (ctest --preset windows)"
  timeout -k 10 1800 ctest --preset windows </dev/null
  check_skips windows

  echo "== the zip (cpack --preset windows)"
  cpack --preset windows >/dev/null
  unpack_windows_zip
  local windows_exe
  windows_exe=$(echo "$windows_build"/unzipped/*/tokensurvey.exe)

  echo "== the zip's tokensurvey.exe on the sample tree under Wine"
  (cd -P sample/work && timeout -k 10 600 sh ../../cmake/run-under-wine.sh wine "$windows_exe" \
    </dev/null) |
    cmp - sample/expected-report.txt
  echo "the Windows sample report matches sample/expected-report.txt"

  echo "== Windows reports against Linux reports"
  if [[ ! -x build/dev/tokensurvey ]]; then
    cmake --preset dev >/dev/null
    cmake --build --preset dev --target tokensurvey >/dev/null
  fi
  timeout -k 10 1800 bash tests/windows/compare_reports.sh build/dev/tokensurvey \
    "$windows_exe" "$windows_build/compare" </dev/null

  echo "== the Windows executable and zip built again in another folder"
  check_reproducible_windows "$windows_exe"
)
