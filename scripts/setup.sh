#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when
# any is missing (dpkg-dev for the package's dependencies, man-db and
# groff-base for the manual pages). Runs apt-get as root (directly, or
# through sudo). The sanitizer runtime is the one of the clang that is
# installed, whatever its version.
set -euo pipefail
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
updated=0

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  if ((updated == 0)); then
    "${sudo_cmd[@]}" apt-get update -qq
    updated=1
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
}

install_missing cmake make g++ clang clang-format clang-tidy pkg-config libgtest-dev libgmock-dev \
                libbenchmark-dev libncurses-dev zlib1g-dev tmux binutils \
                dpkg-dev man-db groff-base \
                libunicorn-dev libx86emu-dev nasm bcc bin86 elks-libc
clang_major=$(clang++ --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -1)
runtime="libclang-rt-$clang_major-dev"
if [ -n "$clang_major" ] && ! dpkg-query -W -f='${Status}' "$runtime" 2>/dev/null | grep -q "install ok installed"; then
  # Before Debian's clang 14 the sanitizer runtime came with the compiler.
  if ((updated == 0)); then
    "${sudo_cmd[@]}" apt-get update -qq
    updated=1
  fi
  if apt-cache show "$runtime" >/dev/null 2>&1; then install_missing "$runtime"; fi
fi
