#!/usr/bin/env bash
# Installs what is needed, builds, and opens a book.
# Usage: scripts/read.sh [BOOK]   (default: a small sample book)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-deps.sh"
bash "$root/scripts/build.sh" normal >/dev/null
book=${1:-$root/tests/fixtures/sample.fb2}
exec "$root/build/normal/tests/tools/lmtool" text "$book"
