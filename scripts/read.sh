#!/usr/bin/env bash
# Installs what is needed, builds the reader, and opens a book in it.
# Usage: scripts/read.sh [BOOK]   (default: the book read last, where it was
# left; the first time a small sample book of ours)
# Only the reader is built (the engine library, lmview, its assets and the
# hyphenation patterns), with the build's progress shown; when nothing
# changed the reader starts at once. Without a display the engine's
# command-line tool prints the book instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/normal
jobs=${LUMORA_JOBS:-$(nproc)}

# The package check runs again only when the package list changed.
stamp=$build/.setup-deps.stamp
sum=$(sha256sum "$root/scripts/setup-deps.sh" | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null)" != "$sum" ]; then
  echo "read.sh: checking the packages the build needs" >&2
  bash "$root/scripts/setup-deps.sh"
  mkdir -p "$build"
  echo "$sum" >"$stamp"
fi

# Configure once; later builds reconfigure by themselves when a build file
# changed. The flags are those of scripts/build.sh normal, so both share
# the build folder.
if [ ! -f "$build/build.ninja" ]; then
  echo "read.sh: configuring the build in $build" >&2
  cmake -S "$root" -B "$build" -G Ninja -DLUMORA_WERROR=ON -DCMAKE_BUILD_TYPE=Release >&2
fi

# Builds one target with ninja's progress lines on the terminal; a build
# with nothing to do says nothing. Fails when the build fails.
build_target() {
  cmake --build "$build" -j "$jobs" --target "$1" |
    { grep --line-buffered -v -e '^ninja: no work to do' -e 'Re-checking globbed directories' || true; } >&2
}

history=${XDG_CONFIG_HOME:-$HOME/.config}/lmview/lmview.history
if [ $# -gt 0 ]; then
  book=$1
elif [ -f "$history" ]; then
  book=  # the reader reopens the last book itself
else
  book=$root/tests/fixtures/sample.fb2
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  build_target lmtool
  echo "no display: printing the book with lmtool" >&2
  exec "$build/tests/tools/lmtool" text "${book:-$root/tests/fixtures/sample.fb2}"
fi
build_target lmview
exec "$build/reader/lmview" ${book:+"$book"}
