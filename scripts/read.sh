#!/usr/bin/env bash
# Installs what is needed, builds, and opens a book in the reader.
# Usage: scripts/read.sh [BOOK]   (default: a small sample book of ours)
# Without a display the engine's command-line tool prints the book instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-deps.sh"
bash "$root/scripts/build.sh" normal >/dev/null
book=${1:-$root/tests/fixtures/sample.fb2}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "no display: printing the book with lmtool" >&2
  exec "$root/build/normal/tests/tools/lmtool" text "$book"
fi
exec "$root/build/normal/reader/lmview" "$book"
