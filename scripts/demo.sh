#!/usr/bin/env bash
# The demonstration installation: builds the release programs, packs the Demo
# Product (examples/demo) onto three 360 KB diskettes and installs it. The
# user marks the parts of the product in a menu, picks the drive (C has room,
# D is too small for the product) and the directory, the files come from
# the diskettes, and the product's directory goes on the PATH in the
# AUTOEXEC.BAT of drive C, as the user chooses (after a backup, in an example
# file, or not at all).
#
# In a terminal the installer runs there: insert the next diskette with
# Ctrl-\ (or Ctrl-F4) when it asks, quit with Ctrl-X. Without a terminal it
# runs headless with a key script that makes the choices and changes the
# diskettes when asked, and prints the last screen it showed and the installed
# files.
#
#   bash scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
bash scripts/setup.sh

echo "== building the release programs"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target vantidor vantidor-build >/dev/null

demo="$root/build/demo"
echo "== packing the Demo Product into $demo"
rm -rf "$demo"
bash examples/demo/generate.sh "$demo/source"
build/release/vantidor-build pack "$demo/source/demo.manifest" -o "$demo"
# The installer and its script go on the first diskette.
cp "$demo/source/SETUP.INF" "$demo/DISK1/"
cp build/release/vantidor "$demo/DISK1/SETUP.EXE"
mkdir -p "$demo/drive_c" "$demo/drive_d"
# The user's machine already has its AUTOEXEC.BAT.
cp examples/demo/machine/AUTOEXEC.BAT "$demo/drive_c/"

# Drive C, a 32 MB disk with 24 MB free; drive D, nearly full.
args=(--installer "$demo/DISK1/SETUP.EXE"
      --drive "A=$demo/DISK1,floppy" --drive "A=$demo/DISK2" --drive "A=$demo/DISK3"
      --drive "C=$demo/drive_c,total=32M,free=24M"
      --drive "D=$demo/drive_d,total=10M,free=360K")
cd "$demo/DISK1"
if [ -t 0 ] && [ -t 1 ]; then
  echo "== installing (Ctrl-\\ or Ctrl-F4 changes the diskette, Ctrl-X quits)"
  status=0
  "$root/build/release/vantidor" "${args[@]}" || status=$?
else
  echo "== installing headless"
  # The welcome; the manual, the game data and the samples marked; drive D
  # chosen, refused for its room, then C; the directory proposed; the two
  # diskettes as they are asked for; AUTOEXEC.BAT to be changed, on boot
  # drive C, at the path shown; the closing note; the notice, no restart,
  # the reminder.
  keys='Enter  Space Down Space Down Down Space Enter  D Enter N Enter  Enter
        {swap A 2} Enter  {swap A 3} Enter  Enter Enter Enter  Enter  Enter N Enter'
  status=0
  "$root/build/release/vantidor" --headless --screen-log "$demo/screen.log" \
    --keys-text "$keys" "${args[@]}" || status=$?
  echo "== the last screen the installer showed"
  awk '/^=== frame [0-9]+: key/ { n = 0; frame = ""; taking = 1; next }
       /^=== / { taking = 0; next }
       taking && n < 25 { frame = frame $0 "\n"; n++ }
       END { printf "%s", frame }' "$demo/screen.log"
fi
echo "== installed on drive C ($demo/drive_c)"
(cd "$demo/drive_c" && find . -type f | sort | sed 's|^\./|  C:\\|; s|/|\\|g')
echo "== C:\\AUTOEXEC.BAT"
tr -d '\r' < "$demo/drive_c/AUTOEXEC.BAT" | sed 's/^/  /'
echo "exit status $status"
exit "$status"
