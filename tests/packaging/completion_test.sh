#!/usr/bin/env bash
# The bash completion of vantidor and vantidor-build: what a Tab offers after
# the words typed so far, in a directory with a product in it.
#
#   completion_test.sh SOURCE_DIR
set -euo pipefail
source "$1/packaging/bash-completion/vantidor"
source "$1/packaging/bash-completion/vantidor-build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir DISK1 DISK2 data
touch SETUP.INF notes.txt star.man

failed=0
# expect "WORDS..." "OFFERED": the words (the last one is completed) and
# what must be offered, in order.
expect() {
  local words=$1 offered=$2
  read -ra COMP_WORDS <<<"$words"
  [[ $words == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  if [[ ${COMP_WORDS[0]} == vantidor-build ]]; then _vantidor_build 2>/dev/null || true; else _vantidor 2>/dev/null || true; fi
  if [[ "${COMPREPLY[*]}" != "$offered" ]]; then
    echo "FAILED: '$words' offers '${COMPREPLY[*]}', not '$offered'"
    failed=1
  fi
}

expect "vantidor --he" "--headless --help"
expect "vantidor --drive " "A= B= C= D= E= F="
expect "vantidor --drive A =" "=DISK1/ =DISK2/ =data/"
expect "vantidor --drive A = DI" "DISK1/ DISK2/"
expect "vantidor --drive A = DISK1,fl" "DISK1,floppy"
expect "vantidor --drive A = DISK1,readonly,la" "DISK1,readonly,label="
expect "vantidor --set cp" "cpu="
expect "vantidor --keys-text " ""
expect "vantidor S" "SETUP.INF"
expect "vantidor -- -" "-V -% -M"
expect "vantidor-build " "pack bundle list verify extract help --help --version"
expect "vantidor-build pack --" "--output --force --help"
expect "vantidor-build pack s" "star.man"
expect "vantidor-build pack star.man -o D" "DISK1 DISK2"
expect "vantidor-build bundle --script " "SETUP.INF DISK1 DISK2 data"
expect "vantidor-build help ex" "extract"
expect "vantidor-build list --" "--help"
# complete -p shows the functions are registered for the program names.
complete -p vantidor | grep -q _vantidor || { echo "FAILED: vantidor not registered"; failed=1; }
complete -p vantidor-build | grep -q _vantidor_build || { echo "FAILED: vantidor-build"; failed=1; }
exit "$failed"
