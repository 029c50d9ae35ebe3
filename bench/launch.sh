#!/usr/bin/env bash
# Launch benchmark (by hand): a warm PLAY to the game's process start, with the profile's
# Java and with detection, against openssl hashing the same files (see bench/launch.cpp).
# The launch's own log lines are left out of what is printed.
#
#   bash bench/launch.sh [build folder] [rounds] [threads]   (default: build, 7, 8)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
[ -x "$build/bench/bench_launch" ] || { echo "launch benchmark: $build/bench/bench_launch is missing (build first)"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config \
       XDG_STATE_HOME=$scratch/state XDG_CACHE_HOME=$scratch/cache
mkdir -p "$HOME"
unset JAVA_HOME FENROCLIENT_ENDPOINTS
"$build/bench/bench_launch" "${2:-7}" "${3:-8}" | grep -v '^\[[0-9]'
