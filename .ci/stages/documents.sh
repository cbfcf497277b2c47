# shellcheck shell=bash
# What the README and docs/ say, tried (.ci/documents.sh): their links, the
# README's recipe word for word, and the failure report the manual page
# shows (its address aside), with the x86-64 package build's tool.
stage_documents() {
  install_build_tools dpkg-dev file
  if [[ ! -x build/package/tokensurvey ]]; then cmake --workflow --preset package >/dev/null; fi
  # shellcheck source=.ci/documents.sh
  source .ci/documents.sh
  check_documents build/package/tokensurvey
}
