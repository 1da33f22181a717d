#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time (seconds,
# default 10), starting from the fixtures. Long runs are made by hand; what
# they find becomes a fixture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
bash "$root/scripts/build.sh" fuzz
shopt -s nullglob
targets=("$root"/build/fuzz/tests/fuzz/*_fuzz)
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds="$root/tests/fixtures/fuzz/${name%_fuzz}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=0 "$corpus" >"$corpus.log" 2>&1 || {
      tail -40 "$corpus.log"; echo "fuzz target $name failed"; exit 1; }
  rm -rf "$corpus" "$corpus.log"
done
echo "fuzzing done: ${#targets[@]} targets, each for ${seconds}s, no failure"
