# shellcheck shell=bash
# What the documents say, tried. Defines check_documents; source this file
# and call it with the path of a built tool (the x86-64 release or package
# build, whose failure address the manual page shows):
#   source .ci/documents.sh && check_documents build/package/tokensurvey
# It uses the repository's own files only and leaves nothing behind.

# The lines of the fenced block that follows the heading $2 in the Markdown
# file $1.
documents_block_after() {
  awk -v heading="$2" '
    $0 == heading { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside' "$1"
}

# GitHub's anchor for a Markdown heading line: lower case, punctuation but
# "-" and "_" dropped, spaces as "-".
documents_anchor() {
  sed -E 's/^#+ +//; s/[A-Z]/\L&/g; s/[^a-z0-9 _-]//g; s/ /-/g' <<<"$1"
}

# The anchors of every heading of the Markdown file $1, one a line.
documents_anchors() {
  local heading
  grep -E '^#+ ' "$1" | while IFS= read -r heading; do documents_anchor "$heading"; done
}

# Every relative link of README.md and docs/*.md leads to a file of the
# repository, and a link to #anchor to a heading of the file it names.
documents_check_links() {
  local top=$1 document link target anchor file failed=0
  for document in "$top/README.md" "$top"/docs/*.md; do
    while IFS= read -r link; do
      case $link in http://* | https://* | mailto:*) continue ;; esac
      target=${link%%#*}
      anchor=
      if [[ $link == *'#'* ]]; then anchor=${link#*#}; fi
      if [[ -z $target ]]; then
        file=$document
      else
        file=$(dirname "$document")/$target
      fi
      if [[ ! -e $file ]]; then
        echo "${document#"$top"/}: the link $link leads to no file"
        failed=1
        continue
      fi
      # The headings' anchors are gathered first: grep -q quits at the first
      # match, which under pipefail would fail the pipeline feeding it.
      if [[ -n $anchor ]] && ! grep -qxF -- "$anchor" <<<"$(documents_anchors "$file")"; then
        echo "${document#"$top"/}: the link $link leads to no heading"
        failed=1
      fi
    done < <(grep -oE '\]\([^)]+\)' "$document" | sed -E 's/^\]\(//; s/\)$//')
  done
  return "$failed"
}

# The README's "Survey your own tree" recipe, run word for word in a home
# of its own: ~/src/firmware is a copy of the sample tree and tokensurvey on
# the PATH is the tool. Run twice, as a user surveying the tree again does.
documents_check_recipe() {
  local top=$1 tool=$2 home recipe printed round
  recipe=$(documents_block_after "$top/README.md" '## Survey your own tree')
  if [[ -z $recipe ]]; then
    echo "README.md has no recipe under '## Survey your own tree'"
    return 1
  fi
  home=$(mktemp -d)
  mkdir -p "$home/src" "$home/bin"
  cp -R "$top/sample/Source" "$home/src/firmware"
  ln -s "$tool" "$home/bin/tokensurvey"
  for round in first second; do
    if ! printed=$(cd "$home" && HOME=$home PATH=$home/bin:$PATH bash -e -c "$recipe" </dev/null); then
      echo "the README's recipe failed in its $round run"
      rm -rf "$home"
      return 1
    fi
    if [[ $printed != 'exit status 0' ]] ||
      ! cmp -s "$home/survey/work/report.txt" "$top/sample/expected-report.txt" ||
      [[ ! -L $home/survey/Source ]]; then
      echo "the README's recipe, $round run: it printed '$printed', and report.txt is not" \
        "sample/expected-report.txt or ~/survey/Source is no link"
      rm -rf "$home"
      return 1
    fi
  done
  rm -rf "$home"
  echo "the README's recipe, run word for word twice, gives the sample's report and exit status 0"
}

# The manual page's failure reports are what this build writes for a link
# to nowhere, but for the address: that moves with any change of the code,
# and the page writes it as XXXXXXXX.
documents_check_failure_report() {
  local top=$1 tool=$2 tree shown written
  tree=$(mktemp -d)
  mkdir "$tree/Source" "$tree/work"
  ln -s nowhere "$tree/Source/gone.c"
  written=$(cd "$tree/work" && { "$tool" || true; } | tail -n 2 | tr -d '\r' |
    sed -E '1s/ at [0-9A-F]{8}\.$/ at XXXXXXXX./' | paste -s -d '|')
  rm -rf "$tree"
  shown=$(awk '/^Exception /{ line = $0; getline; print line "|" $0 }' \
    "$top/docs/tokensurvey.1.in" | sort -u)
  if [[ $written != 'Exception EInOutError in module tokensurvey at XXXXXXXX.|'* ||
    $shown != "$written" ]]; then
    echo "docs/tokensurvey.1.in shows the failure report ${shown//$'\n'/ and }; this build" \
      "writes '${written}' (the address as XXXXXXXX): put that in the page"
    return 1
  fi
  echo "the manual page's failure reports are this build's, the address written as XXXXXXXX"
}

check_documents() {
  local top tool
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if [[ $# != 1 || ! -x $1 ]]; then
    echo "check_documents: give the path of a built tool"
    return 1
  fi
  tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  # A newcomer reads the README in five minutes; the rest has its own home.
  if (($(wc -l <"$top/README.md") > 180)); then
    echo "README.md has $(wc -l <"$top/README.md") lines, more than 180: move the details to docs/"
    return 1
  fi
  documents_check_links "$top" || return 1
  echo "every relative link of README.md and docs/*.md leads to a file and heading"
  documents_check_recipe "$top" "$tool" || return 1
  documents_check_failure_report "$top" "$tool" || return 1
}
