#!/usr/bin/env bash
# Runs a test program on a virtual X display managed by openbox, so that
# windows are framed and managed as on a desktop.
set -euo pipefail
if [ -z "${LUMORA_UNDER_WM:-}" ]; then
  export LUMORA_UNDER_WM=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; wait $wm 2>/dev/null || true' EXIT
# The manager owns the screen once it has set its check window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
"$@"
