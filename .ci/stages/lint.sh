# shellcheck shell=bash
# The linters: clang-format over the C++ sources and bench/*.c, shellcheck
# over every shell script, pyflakes over every Python script. The sample
# tree and the builds are input and output, not code, and stay out.

# Files of the repository (never under build/ or sample/) whose name ends in
# one of the suffixes given, or whose first line starts a program matching
# the pattern given.
repository_files() {
  local pattern=$1 file first
  shift
  while IFS= read -r -d '' file; do
    for suffix in "$@"; do
      if [[ $file == *"$suffix" ]]; then
        printf '%s\0' "$file"
        continue 2
      fi
    done
    IFS= read -r first <"$file" || true
    if [[ $first =~ ^#!.*$pattern ]]; then printf '%s\0' "$file"; fi
  done < <(find . \( -path ./build -o -path ./sample -o -path ./.git \) -prune -o -type f -print0)
}

stage_lint() {
  install_missing clang-format shellcheck pyflakes3
  local sources=() shell_scripts=() python_scripts=()
  mapfile -d '' sources < <(find src tests fuzz bench -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.c' \) -print0)
  clang-format --dry-run -Werror "${sources[@]}"
  echo "clang-format: the ${#sources[@]} C and C++ sources are formatted"
  mapfile -d '' shell_scripts < <(repository_files '(/|env )(ba)?sh( |$)' .sh)
  shellcheck "${shell_scripts[@]}"
  echo "shellcheck finds nothing in ${shell_scripts[*]}"
  mapfile -d '' python_scripts < <(repository_files '(/|env )python3?( |$)' .py)
  pyflakes3 "${python_scripts[@]}"
  echo "pyflakes finds nothing in ${python_scripts[*]}"
}
