#!/usr/bin/env bash
# Builds and runs every test: the C++ suite, the same suite again under
# AddressSanitizer + UndefinedBehaviorSanitizer, and each fuzz target for a bounded time.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/install-deps.sh || { echo "installing dependencies failed"; exit 1; }

# No test may touch this machine's own home, keyring or Java.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_STATE_HOME=$scratch/state \
       XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
unset JAVA_HOME FENROCLIENT_ENDPOINTS

passed=0
failed=0
status=0

run_ctest() {  # build-folder label
  local log=$scratch/ctest-$2.log
  (cd "$1" && ctest -j"$jobs" --output-on-failure --timeout 600) 2>&1 | tee "$log"
  local line
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -n 1)
  if [ -z "$line" ]; then
    echo "[$2] ctest printed no summary"
    failed=$((failed + 1)); status=1; return
  fi
  local f total
  f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((passed + total - f))
  failed=$((failed + f))
  [ "$f" -eq 0 ] || status=1
}

build() {  # folder label cmake-args...   (BUILD_TARGET picks one target)
  local dir=$1 label=$2; shift 2
  if ! cmake -S "$root" -B "$dir" -G Ninja "$@" >"$scratch/configure-$label.log" 2>&1; then
    cat "$scratch/configure-$label.log"; echo "[$label] configure failed"; return 1
  fi
  if ! cmake --build "$dir" -j"$jobs" ${BUILD_TARGET:+--target "$BUILD_TARGET"}; then
    echo "[$label] build failed"; return 1
  fi
}

echo "== web interface: type check, unit tests, page build"
bash scripts/page-tests.sh 2>&1 | tee "$scratch/page.log"
page_line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$scratch/page.log" | tail -n 1)
if [ -z "$page_line" ]; then
  echo "[page] no summary"; failed=$((failed + 1)); status=1
else
  passed=$((passed + ${page_line%% *}))
  page_failed=$(awk '{print $3}' <<<"$page_line")
  failed=$((failed + page_failed))
  [ "$page_failed" -eq 0 ] || status=1
fi

echo "== build and test"
if build build plain -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  run_ctest build plain
else
  failed=$((failed + 1)); status=1
fi

echo "== window tests (the real program in a virtual display)"
if [ -x build/src/app/fenroclient ]; then
  bash scripts/window-tests.sh build 2>&1 | tee "$scratch/window.log"
  wpass=$(grep -E '^# pass [0-9]+' "$scratch/window.log" | tail -n 1 | awk '{print $3}')
  wfail=$(grep -E '^# fail [0-9]+' "$scratch/window.log" | tail -n 1 | awk '{print $3}')
  if [ -z "$wpass" ] || [ -z "$wfail" ]; then
    echo "[window] node printed no summary"
    failed=$((failed + 1)); status=1
  else
    passed=$((passed + wpass)); failed=$((failed + wfail))
    [ "$wfail" -eq 0 ] || status=1
  fi
else
  echo "[window] no program to test (the plain build failed)"
  failed=$((failed + 1)); status=1
fi

echo "== build and test under AddressSanitizer + UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if build build-asan asan -DCMAKE_BUILD_TYPE=Debug -DFENRO_SANITIZE=ON -DFENRO_BENCH=OFF; then
  run_ctest build-asan asan
else
  failed=$((failed + 1)); status=1
fi

echo "== fuzz targets"
if CC=clang-14 CXX=clang++-14 BUILD_TARGET=fuzzers build build-fuzz fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENRO_FUZZ=ON; then
  for fuzzer in $(cat build-fuzz/fuzzers.txt 2>/dev/null); do
    corpus=$scratch/corpus-$fuzzer
    mkdir -p "$corpus"
    seeds=$root/tests/fixtures/fuzz/$fuzzer
    # The JSON reader gets a minute; the other targets half that each.
    seconds=30
    [ "$fuzzer" = json_fuzz ] && seconds=60
    echo "-- $fuzzer ($seconds s)"
    if build-fuzz/$fuzzer -max_total_time=$seconds -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
         "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) >"$scratch/$fuzzer.log" 2>&1; then
      tail -n 5 "$scratch/$fuzzer.log"
      passed=$((passed + 1))
    else
      tail -n 60 "$scratch/$fuzzer.log"
      echo "$fuzzer found a failure"
      failed=$((failed + 1)); status=1
    fi
  done
else
  failed=$((failed + 1)); status=1
fi

echo
echo "$passed passed, $failed failed"
exit $status
