#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the normal build, the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer (there a
# process per test program), and each fuzz target for a few seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-deps.sh"
jobs=$(nproc)

bash "$root/scripts/build.sh" normal
ctest --test-dir "$root/build/normal" --output-on-failure --no-tests=error -j "$jobs"

bash "$root/scripts/build.sh" asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build/asan" --output-on-failure --no-tests=error -j "$jobs"

# The worker-thread tests once more under ThreadSanitizer.
bash "$root/scripts/build.sh" tsan test_engine_core_engine test_engine_core_base test_platform lumcore lmstress
ctest --test-dir "$root/build/tsan" --output-on-failure --no-tests=error -j "$jobs" \
  -R '^(Jobs|Open|Gates|Library|FindJob|Scan|Reentry|Stress|HugePageReserve|LayoutMemory|PageMemory|TaskThreads|BackgroundPrefault|PixelBuffer|FaceMatch|FontsAheadTest)\.|FontsPreparedAhead|FacesOfOneFileShareOneMapping'

bash "$root/scripts/fuzz.sh" "${LUMORA_FUZZ_SECONDS:-5}"
