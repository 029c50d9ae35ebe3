#!/usr/bin/env bash
# Runs a command in a virtual display of its own: Xvfb (1920x1080x24, no TCP) with
# openbox, under a private D-Bus session (dialogs and the accessibility bus talk to it
# and end with it).  Every process started here is stopped before it returns; the exit
# status is the command's.
#
#   bash scripts/test-display.sh <command> [args...]
set -uo pipefail
(($#)) || { echo "usage: test-display.sh <command> [args...]"; exit 2; }
for tool in Xvfb openbox xwininfo xprop dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "test display: $tool is missing (bash scripts/install-deps.sh)"; exit 1; }
done

if [ "${FENRO_TEST_DISPLAY_INNER:-}" != 1 ]; then
  FENRO_TEST_DISPLAY_INNER=1 exec dbus-run-session -- bash "$0" "$@"
fi
unset FENRO_TEST_DISPLAY_INNER

scratch=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The lowest display number with neither a lock file nor a socket.
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 100); do
  xwininfo -root >/dev/null 2>&1 && break
  sleep 0.1
done
xwininfo -root >/dev/null 2>&1 || { cat "$scratch/xvfb.log"; echo "test display: Xvfb did not start"; exit 1; }

# openbox keeps its configuration away from this machine's home.
HOME=$scratch/wm-home XDG_CONFIG_HOME=$scratch/wm-home/.config openbox >"$scratch/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

"$@"
