#!/usr/bin/env bash
# Sets up and runs the whole test suite: a sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer) of every test, the tests of the helper threads
# under ThreadSanitizer, a warning-free optimised build with g++ that runs
# every test again at -O2, the Debian package made from that build, and a
# short run of every fuzz target; before them the formatting check, after the
# first build clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

# Runs ctest in a build directory with the options given: one line per test
# group with its counts, then the output of every failing test in full. The
# whole log stays in DIR/ctest.log; the counts are added to passed/failed.
passed=0
failed=0
run_ctest() {
  local dir=$1
  shift
  local status=0
  (cd "$dir" && ctest -j"$jobs" --timeout 600 "$@") >"$dir/ctest.log" 2>&1 || status=$?
  sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*(Passed|Failed|Timeout|Exception|Not Run).*/\1 \2/p' \
      "$dir/ctest.log" >"$dir/ctest.results"
  awk '{ n = split($1, part, "."); group = n > 1 ? part[1] : $1; seen[group] = 1;
         if ($2 == "Passed") ok[group]++; else bad[group]++ }
       END { for (g in seen) printf "  %-48s %5d passed%s\n", g, ok[g], bad[g] ? sprintf(", %d FAILED", bad[g]) : "" }' \
      "$dir/ctest.results" | sort
  grep -E "tests passed, [0-9]+ tests failed" "$dir/ctest.log" | tail -1 || true
  passed=$((passed + $(grep -c " Passed$" "$dir/ctest.results" || true)))
  failed=$((failed + $(grep -vc " Passed$" "$dir/ctest.results" || true)))
  if ((status != 0)); then
    echo "-- the failing tests in full"
    (cd "$dir" && ctest --rerun-failed --output-on-failure -j"$jobs" --timeout 600 "$@") || true
    return "$status"
  fi
}

echo "== formatting (clang-format) of src, tests, bench and fuzz"
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run -Werror

echo "== sanitizer build and tests"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
      -DVANTIDOR_SANITIZE=ON -DVANTIDOR_WERROR=ON -DVANTIDOR_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs" >build/asan-build.log 2>&1 || { tail -60 build/asan-build.log; exit 1; }
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build/asan

echo "== clang-tidy over src (the checks of .clang-tidy; findings are errors)"
run-clang-tidy -p build/asan -j "$jobs" -quiet "$PWD/src/" >build/tidy.log 2>&1 ||
  { grep -E "error:" build/tidy.log | sort -u | head -40; exit 1; }

echo "== thread sanitizer build and the tests of the helper threads"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DVANTIDOR_TSAN=ON -DVANTIDOR_WERROR=ON -DVANTIDOR_BENCH=OFF >/dev/null
cmake --build build/tsan -j"$jobs" --target vantidor_tests vantidor vantidor-build \
  >build/tsan-build.log 2>&1 || { tail -60 build/tsan-build.log; exit 1; }
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  run_ctest build/tsan -R "Thread|DecodeAhead|WriteBehind|LargeFiles|Worker|Replace|Decoding|ChildCore"

echo "== optimised build with g++ at -O2 (warnings are errors, benchmarks compile) and its tests"
cmake -S . -B build/gcc-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
      -DVANTIDOR_WERROR=ON >/dev/null
cmake --build build/gcc-release -j"$jobs" >build/gcc-build.log 2>&1 || { tail -60 build/gcc-build.log; exit 1; }
run_ctest build/gcc-release

echo "== the Debian package (cpack -G DEB from the -O2 build): unpacked, and installed when root"
# deb_test.sh installs the package with dpkg -i only as root on a machine
# without vantidor, and purges it again whatever happens.
rm -rf build/gcc-release/package
(cd build/gcc-release && cpack -G DEB) >build/cpack.log 2>&1 || { tail -40 build/cpack.log; exit 1; }
bash tests/packaging/deb_test.sh build/gcc-release/package/vantidor_*.deb

echo "== fuzz targets (short runs)"
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DVANTIDOR_FUZZ=ON -DVANTIDOR_SANITIZE=ON -DVANTIDOR_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$jobs" >build/fuzz-build.log 2>&1 || { tail -60 build/fuzz-build.log; exit 1; }
fuzz_seconds=${VANTIDOR_FUZZ_SECONDS:-20}
artifacts="$PWD/build/fuzz-artifacts"
mkdir -p "$artifacts"
for target in build/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  corpus=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  echo "-- $name for ${fuzz_seconds}s"
  "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/$name-" "$corpus" 2>"$corpus.log" \
    || { tail -50 "$corpus.log"; exit 1; }
  tail -1 "$corpus.log"
  rm -rf "$corpus" "$corpus.log"
done
echo "== all tests passed"
echo "tests: $passed passed, $failed failed (the sanitizer, thread sanitizer and -O2 runs together)"
