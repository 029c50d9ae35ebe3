#!/usr/bin/env bash
# Start-up benchmark (by hand): first paint and PSS of the launcher against a bare
# WebKitGTK window, medians of 5, in a virtual display of its own.
#
#   bash bench/startup.sh [build folder]      (default: build; needs fenroclient,
#                                              bench/bench_startup, bench/bench_bare_window)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Neither program may touch this machine's home.
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config \
       XDG_STATE_HOME=$scratch/state XDG_CACHE_HOME=$scratch/cache
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
export WEBKIT_DISABLE_DMABUF_RENDERER=1 FENRO_BENCH_FIRST_PAINT=1
bash scripts/test-display.sh "$build/bench/bench_startup" \
  "$build/src/app/fenroclient" "$build/bench/bench_bare_window" "${RUNS:-5}"
