#!/usr/bin/env bash
# The Debian package that cpack makes: its control fields, its files
# unpacked into a scratch root (dpkg -x) and checked as an installation,
# and, when this runs as root on a machine without vantidor, installed with
# dpkg -i, checked in /usr and removed again with dpkg --purge, whatever
# happens on the way, so that the machine is left as it was.
#
#   deb_test.sh PACKAGE.deb
set -euo pipefail
deb=$1
work=$(mktemp -d)
installed=0
cleanup() {
  if ((installed)); then
    dpkg --purge vantidor >/dev/null 2>&1 || echo "FAILED: dpkg --purge vantidor" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/check_installation.sh"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = vantidor ] || fail "the package is named $(field Package)"
field Depends | grep -q 'libncursesw6' || fail "Depends lacks ncursesw: $(field Depends)"
field Depends | grep -q 'libc6' || fail "Depends lacks libc6: $(field Depends)"
field Depends | grep -q 'libunicorn2' || fail "Depends lacks the CPU emulator: $(field Depends)"
dpkg-deb --contents "$deb" | grep -q '\./usr/share/man/man5/vantidor-script\.5' ||
  fail "the package lacks vantidor-script(5)"

dpkg-deb -x "$deb" "$work/root"
check_installation "$work/root/usr" "$work"
echo "unpacked with dpkg -x: the programs, pages, documents and completion work"

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: dpkg -i is left out"
  exit 0
fi
if dpkg-query -W -f='${Status}' vantidor 2>/dev/null | grep -q installed ||
   [ -e /usr/bin/vantidor ] || [ -e /usr/bin/vantidor-build ]; then
  echo "vantidor is installed on this machine already: dpkg -i is left out, to leave it as it is"
  exit 0
fi
installed=1
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
check_installation /usr "$work"
[ "$(man -w vantidor-build)" = /usr/share/man/man1/vantidor-build.1 ] ||
  fail "man finds vantidor-build at $(man -w vantidor-build)"
dpkg --purge vantidor >/dev/null
installed=0
[ ! -e /usr/bin/vantidor ] || fail "dpkg --purge left /usr/bin/vantidor"
echo "installed with dpkg -i, run from /usr, and purged again"
