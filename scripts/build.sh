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
case "$variant" in
  normal) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)   flags=(-DCMAKE_BUILD_TYPE=Debug -DLUMORA_SANITIZE=ON -DLUMORA_BENCH=OFF) ;;
  tsan)   flags=(-DCMAKE_BUILD_TYPE=Debug -DLUMORA_TSAN=ON -DLUMORA_BENCH=OFF) ;;
  fuzz)   flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_FUZZ=ON
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown variant: $variant" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$variant" -G Ninja -DLUMORA_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$root/build/$variant" -j "$jobs" "${targets[@]}"
