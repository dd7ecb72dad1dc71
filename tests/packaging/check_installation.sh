# The checks of an installation below PREFIX (/usr for the package, a
# prefix of cmake --install): the programs run, the manual pages show under
# man -l, the documents, the examples and bash completion are in place, and
# the installed vantidor-build bundles the installed vantidor into an
# installer that runs. Sourced by the tests of the installation; WORK is a
# scratch directory.
#
#   check_installation PREFIX WORK
fail() { echo "FAILED: $*" >&2; exit 1; }

check_installation() {
  local prefix=$1 work=$2 status
  # A one-line product: its script sets the exit status.
  mkdir -p "$work/product"
  printf '[VANTIDOREXITCODE] := 7\r\nEndScript\r\n' >"$work/product/SETUP.INF"
  "$prefix/bin/vantidor" --help | grep -q '^Usage: vantidor ' || fail "vantidor --help from $prefix"
  "$prefix/bin/vantidor-build" --version | grep -q '^vantidor-build ' || fail "vantidor-build --version"
  for page in man1/vantidor.1 man1/vantidor-build.1 man5/vantidor-script.5; do
    local name=${page#*/}
    name=${name%.*}
    MANPAGER=cat man -l "$prefix/share/man/$page" 2>/dev/null | grep -qi "^NAME" ||
      fail "man -l $page"
    MANPAGER=cat man -l "$prefix/share/man/$page" 2>/dev/null | grep -q "$name -" ||
      fail "the NAME line of $page"
  done
  for file in share/doc/vantidor/README.md share/doc/vantidor/docs/manifest.md \
              share/doc/vantidor/docs/script.md share/doc/vantidor/examples/demo/demo.manifest \
              share/bash-completion/completions/vantidor \
              share/bash-completion/completions/vantidor-build; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
  done
  [ -x "$prefix/share/doc/vantidor/examples/demo/generate.sh" ] || fail "generate.sh lost its x bit"
  bash -c "source '$prefix/share/bash-completion/completions/vantidor-build' &&
           complete -p vantidor-build" >/dev/null || fail "the completion of vantidor-build"
  # The bare installer ends with its empty trailer, stripped or not.
  [ "$(tail -c 16 "$prefix/bin/vantidor" | od -An -tx1 | tr -d ' \n')" = \
    "00000000000000000000000000000000" ] || fail "$prefix/bin/vantidor has no empty trailer"
  # The installed tool, as the installed programs are used.
  (cd "$work/product" && "$prefix/bin/vantidor" --headless --drive "C=$work") && status=0 || status=$?
  [ "$status" -eq 7 ] || fail "the installed vantidor ran the script with status $status"
  "$prefix/bin/vantidor-build" bundle --installer "$prefix/bin/vantidor" \
    --script "$work/product/SETUP.INF" -o "$work/out/SETUP.EXE" >/dev/null ||
    fail "bundle with the installed vantidor"
  "$work/out/SETUP.EXE" --headless --drive "C=$work" && status=0 || status=$?
  [ "$status" -eq 7 ] || fail "the bundled installer ran with status $status"
  rm -rf "$work/out"
}

