#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time (seconds,
# default 10), starting from the fixtures. Long runs are made by hand; what
# they find becomes a fixture. A target runs on one core, so as many run at
# once as there are build jobs, each still for its whole time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
jobs=${LUMORA_JOBS:-$(nproc)}
bash "$root/scripts/build.sh" fuzz

fuzz_one() {
  local target=$1 name corpus seeds
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds="$root/tests/fixtures/fuzz/${name%_fuzz}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=0 "$corpus" >"$corpus.log" 2>&1 || {
      tail -40 "$corpus.log"; echo "fuzz target $name failed"; return 1; }
  rm -rf "$corpus" "$corpus.log"
}
export -f fuzz_one
export root seconds

shopt -s nullglob
targets=("$root"/build/fuzz/tests/fuzz/*_fuzz)
printf '%s\n' "${targets[@]}" | xargs -r -d '\n' -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}
echo "fuzzing done: ${#targets[@]} targets, each for ${seconds}s, no failure"
