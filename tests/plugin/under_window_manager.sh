#!/usr/bin/env bash
# Runs a test program on a virtual X display managed by openbox, so that
# windows are framed and managed as on a desktop.
set -euo pipefail
if [ -z "${LUMORA_UNDER_WM:-}" ]; then
  export LUMORA_UNDER_WM=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
wm=
wmlog=$(mktemp)
# The manager may have ended already: stopping it never fails the run.
trap 'if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; fi; rm -f "$wmlog"' EXIT

# The manager owns the screen once it has set its check window.
managed() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
  [[ $check == *"window id"* ]]
}

# Waits up to 30 s for the manager, or until it ends.
startManager() {
  openbox --sm-disable >"$wmlog" 2>&1 &
  wm=$!
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    managed && return 0
    kill -0 "$wm" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# On a busy machine the manager now and then ends before it manages the
# screen: it is started again rather than the tests run without it.
for attempt in 1 2 3; do
  startManager && break
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  wm=
  if ((attempt == 3)); then
    echo "openbox did not manage the screen:" >&2
    cat "$wmlog" >&2
    exit 1
  fi
done
"$@"
