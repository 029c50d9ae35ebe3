#!/usr/bin/env bash
# Idle benchmark (by hand): the CPU the launcher takes on Home, focused, unfocused, while
# a game it started runs, with the pointer moving over it, and focused with WebKit's
# default renderer, against a bare WebKitGTK window beside it, in a virtual display of
# its own (see bench/idle.mjs).
#
#   bash bench/idle.sh [build folder]      (default: build; needs fenroclient, the fake
#                                           services, the fake game's classes,
#                                           bench/bench_bare_window, ui/node_modules)
#   ROUNDS=3 bash bench/idle.sh build      (medians of three rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
for file in "$build/src/app/fenroclient" "$build/tests/fakes/fenro_fake_services" "$build/bench/bench_bare_window" \
            ui/node_modules/selenium-webdriver/package.json; do
  [ -e "$file" ] || { echo "idle benchmark: $file is missing (build first)"; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Neither program may touch this machine's home (the harness gives the launcher its own).
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config \
       XDG_STATE_HOME=$scratch/state XDG_CACHE_HOME=$scratch/cache
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
unset FENROCLIENT_ENDPOINTS JAVA_HOME
# Software rendering without DMA-BUF, as the window tests run (the default-rendering
# state starts its two programs without it).
export WEBKIT_DISABLE_DMABUF_RENDERER=1 FENRO_BUILD_DIR=$build
bash scripts/test-display.sh node bench/idle.mjs
