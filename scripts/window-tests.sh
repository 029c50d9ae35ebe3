#!/usr/bin/env bash
# Runs the window tests (tests/window/*.test.mjs) against the built program, one
# after another, in one virtual display for the whole run (scripts/test-display.sh).
#
#   bash scripts/window-tests.sh [build folder] [test files...]
#                                   (default: build, every tests/window/*.test.mjs)
#
# Needs the program (src/app/fenroclient), the fake services and the drag source
# (tests/fakes/fenro_fake_services, fenro_drag_source) built in that folder, and ui/node_modules
# (the build's npm ci).  The exit status is node's.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "${1:-build}")
shift $(($# > 0 ? 1 : 0))
tests=("${@:-tests/window/}")

for tool in xdotool import xcompmgr WebKitWebDriver node; do
  command -v "$tool" >/dev/null || { echo "window tests: $tool is missing (bash scripts/install-deps.sh)"; exit 1; }
done
for file in "$build/src/app/fenroclient" "$build/tests/fakes/fenro_fake_services" "$build/tests/fakes/fenro_drag_source" \
            "$root/ui/node_modules/selenium-webdriver/package.json"; do
  [ -e "$file" ] || { echo "window tests: $file is missing (build first)"; exit 1; }
done

# Software rendering without DMA-BUF: faster start and smaller web processes under Xvfb.
export WEBKIT_DISABLE_DMABUF_RENDERER=1 FENRO_BUILD_DIR=$build
unset FENROCLIENT_ENDPOINTS
bash scripts/test-display.sh node --test --test-concurrency=1 "${tests[@]}"
