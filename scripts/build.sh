#!/usr/bin/env bash
# Configures and builds one variant: normal (default, the Release build), asan,
# tsan or fuzz. Warnings are errors here, as in CI.
# Usage: scripts/build.sh [variant [target...]]   -> build directory build/<variant>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=${1:-normal}
shift || true
targets=()
for target in "$@"; do targets+=(--target "$target"); done
jobs=${LUMORA_JOBS:-$(nproc)}
# The sanitizer builds carry line tables only: enough for the file and line of
# every frame of a report, at a fraction of the compile and link time of -g.
debug_lines=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
case "$variant" in
  normal) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)   flags=(-DCMAKE_BUILD_TYPE=Debug "${debug_lines[@]}" -DLUMORA_SANITIZE=ON -DLUMORA_BENCH=OFF
                 -DLUMORA_TESTS_PER_PROGRAM=ON) ;;
  tsan)   flags=(-DCMAKE_BUILD_TYPE=Debug "${debug_lines[@]}" -DLUMORA_TSAN=ON -DLUMORA_BENCH=OFF) ;;
  fuzz)   flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_FUZZ=ON
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG"
                 "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG"
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown variant: $variant" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$variant" -G Ninja -DLUMORA_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$root/build/$variant" -j "$jobs" "${targets[@]}"
