#!/usr/bin/env bash
# The web interface's own checks: the type check and the unit tests (Vitest on
# jsdom with a fake of the shell), then the page build (which must print no
# warning) with the main bundle's size.
#
#   bash scripts/page-tests.sh
#
# The last line is "N passed, N failed" (the unit tests, plus one for the type
# check and one for the build).
set -uo pipefail
cd "$(dirname "$0")/../ui"

[ -d node_modules ] || npm ci --no-audit --no-fund || { echo "npm ci failed"; echo "0 passed, 1 failed"; exit 1; }

passed=0
failed=0

if npx tsc --noEmit; then passed=$((passed + 1)); else echo "[page] type check failed"; failed=$((failed + 1)); fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
NO_COLOR=1 npx vitest run 2>&1 | tee "$log"
summary=$(grep -E '^ +Tests +' "$log" | tail -n 1)
if [ -z "$summary" ]; then
  echo "[page] vitest printed no summary"
  failed=$((failed + 1))
else
  p=$(grep -oE '[0-9]+ passed' <<<"$summary" | grep -oE '[0-9]+' || echo 0)
  f=$(grep -oE '[0-9]+ failed' <<<"$summary" | grep -oE '[0-9]+' || echo 0)
  passed=$((passed + p)); failed=$((failed + f))
fi

if npm run --silent build >"$log" 2>&1 && ! grep -qiE 'warn' "$log"; then
  grep -E 'main bundle' "$log"
  passed=$((passed + 1))
else
  cat "$log"; echo "[page] the build failed or warned"; failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
