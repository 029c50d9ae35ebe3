#!/usr/bin/env bash
# Runs the window tests (tests/window/*.test.mjs) against the built program, one
# after another, in one virtual display for the whole run (scripts/test-display.sh).
#
#   bash scripts/window-tests.sh [build folder]     (default: build)
#
# Needs the program (src/app/fenroclient) and the fake services
# (tests/fakes/fenro_fake_services) built in that folder, and ui/node_modules
# (the build's npm ci).  The exit status is node's.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "${1:-build}")

for tool in xdotool import WebKitWebDriver node; do
  command -v "$tool" >/dev/null || { echo "window tests: $tool is missing (bash scripts/install-deps.sh)"; exit 1; }
done
for file in "$build/src/app/fenroclient" "$build/tests/fakes/fenro_fake_services" \
            "$root/ui/node_modules/selenium-webdriver/package.json"; do
  [ -e "$file" ] || { echo "window tests: $file is missing (build first)"; exit 1; }
done

# Software rendering without DMA-BUF: faster start and smaller web processes under Xvfb.
export WEBKIT_DISABLE_DMABUF_RENDERER=1 FENRO_BUILD_DIR=$build
unset FENROCLIENT_ENDPOINTS
bash scripts/test-display.sh node --test --test-concurrency=1 tests/window/
