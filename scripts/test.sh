#!/usr/bin/env bash
# Sets up and runs the whole test suite: a sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer) of every test, the tests of the helper threads
# under ThreadSanitizer, a warning-free optimised build with g++ that runs
# every test again at -O2, and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

echo "== sanitizer build and tests"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
      -DVANTIDOR_SANITIZE=ON -DVANTIDOR_WERROR=ON -DVANTIDOR_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j"$jobs" --timeout 600) | tee build/asan/ctest.log
summary=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" build/asan/ctest.log | tail -1)
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failed=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")

echo "== thread sanitizer build and the tests of the helper threads"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DVANTIDOR_TSAN=ON -DVANTIDOR_WERROR=ON -DVANTIDOR_BENCH=OFF >/dev/null
cmake --build build/tsan -j"$jobs" --target vantidor_tests vantidor vantidor-build
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
   ctest --output-on-failure -j"$jobs" --timeout 600 \
         -R "Thread|DecodeAhead|WriteBehind|LargeFiles|Worker|Replace|Decoding")

echo "== optimised build with g++ at -O2 (warnings are errors, benchmarks compile) and its tests"
cmake -S . -B build/gcc-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
      -DVANTIDOR_WERROR=ON >/dev/null
cmake --build build/gcc-release -j"$jobs"
(cd build/gcc-release && ctest --output-on-failure -j"$jobs" --timeout 600)

echo "== fuzz targets (short runs)"
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DVANTIDOR_FUZZ=ON -DVANTIDOR_SANITIZE=ON -DVANTIDOR_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$jobs"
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
echo "tests: $((total - failed)) passed, $failed failed"
