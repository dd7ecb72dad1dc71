#!/usr/bin/env bash
# cmake --install of a build tree into a prefix, as a user or a packager
# does it, checked as check_installation.sh says. Then the same with
# --strip, which drops the installer's empty trailer until the installation
# puts it back.
#
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/check_installation.sh"

cmake --install "$build" --prefix "$work/plain" >/dev/null
check_installation "$work/plain" "$work"
cmake --install "$build" --prefix "$work/stripped" --strip >/dev/null
cmp -s "$work/plain/bin/vantidor-build" "$work/stripped/bin/vantidor-build" &&
  fail "--strip left vantidor-build as it was"
check_installation "$work/stripped" "$work"
echo "installed, stripped and not, into a prefix: the programs, pages, documents and completion work"
