#!/usr/bin/env bash
# Lays out the Demo Product's sources in OUTDIR: the script, the manifest,
# the text files of this directory and the large files, which are made here
# rather than kept in the repository. The same OUTDIR contents come out on
# every run and every machine (bytes and dates).
#
#   examples/demo/generate.sh OUTDIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:?usage: generate.sh OUTDIR}"
mkdir -p "$out"
cp "$here/SETUP.INF" "$here/demo.manifest" "$out/"
mkdir -p "$out/files"
cp -R "$here/files/." "$out/files/"
mkdir -p "$out/files/DATA" "$out/files/TOOLS"

# make SIZE SEED KIND FILE: noise (random bytes), code (runs of a few
# instruction-like patterns between random bytes), table (records that
# differ in a counter and a few fields), text (words).
make() {
  perl -e '
    use strict; use warnings;
    my ($size, $seed, $kind) = @ARGV;
    my $s = $seed;
    # A 31-bit linear congruential generator: the same bytes everywhere.
    sub next_value { $s = ($s * 1103515245 + 12345) % 2147483648; return $s >> 8; }
    my @words = qw(level wall door key monster treasure floor ceiling torch stair map);
    my $out = "";
    my $n = 0;
    while (length($out) < $size) {
      if ($kind eq "noise") {
        $out .= pack("C", next_value() & 255);
      } elsif ($kind eq "code") {
        my $r = next_value() % 8;
        if ($r < 3) { $out .= pack("C*", map { next_value() & 255 } 1 .. 12); }
        else { $out .= pack("C*", 0x55, 0x8B, 0xEC, 0x83, 0xEC, $r, 0x56, 0x57, 0xB8, $n & 255, ($n >> 8) & 255, 0x50, 0xE8, 0x5F, 0x5E, 0xC3); }
      } elsif ($kind eq "table") {
        $out .= pack("vvCCA12", $n, next_value() % 40, next_value() % 20, $n % 7, $words[$n % @words]);
      } else {
        $out .= $words[next_value() % @words] . (($n % 12 == 11) ? "\r\n" : " ");
      }
      $n++;
    }
    print substr($out, 0, $size);
  ' "$1" "$2" "$3" > "$4"
}

make 290000 11 code  "$out/files/DEMO.EXE"
make 200000 12 noise "$out/files/DEMO.OVL"
make 60000  13 table "$out/files/DATA/LEVEL1.DAT"
make 60000  14 table "$out/files/DATA/LEVEL2.DAT"
make 60000  15 table "$out/files/DATA/LEVEL3.DAT"
make 330000 16 noise "$out/files/DATA/SOUNDS.DAT"
: > "$out/files/DATA/EMPTY.DAT"
make 90000  17 code  "$out/files/TOOLS/CONVERT.EXE"
make 20000  18 text  "$out/files/TOOLS/CONVERT.HLP"

# Every source file gets a fixed date of its own, on an even second: the
# installed files carry them.
i=0
find "$out/files" -type f | LC_ALL=C sort | while IFS= read -r file; do
  touch -d "$(printf '1994-06-%02d %02d:%02d:%02d' $((1 + i)) $((8 + i % 12)) $((i * 7 % 60)) $((i * 4 % 60)))" "$file"
  i=$((i + 1))
done
