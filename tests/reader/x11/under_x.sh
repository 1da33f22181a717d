#!/usr/bin/env bash
# Runs a test program on an X display: the one there is, or a virtual one.
set -euo pipefail
export QT_QPA_PLATFORM=xcb
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
