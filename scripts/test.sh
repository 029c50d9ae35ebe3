#!/usr/bin/env bash
# Builds and runs every test: the habits checks (formatting, include directions and a test of that
# check), the C++ suite (warnings are errors), the same suite again under AddressSanitizer +
# UndefinedBehaviorSanitizer, the tests that run threads under ThreadSanitizer, and each fuzz target
# for a bounded time.
# Ends with how long each phase took, then the count of passed and failed tests.
#
# Made to fit a 2-core machine: the test files compile in batches (FENRO_UNITY), the CI builds
# keep line tables only (-g1: sanitizer reports still name file and line) and link with lld
# when it is there, the window tests (mostly waiting on the window) run beside the sanitizer
# build, which runs at a low priority so that the window gets the CPU it asks for, and
# the fuzz targets run as many at a time as there are cores.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# phase NAME COMMAND...: runs the command as one phase of the table printed at the end
# (when it started, wall time, and CPU time of the processes it ran); returns the command's status.
phase_table=()
lane_mark=""  # "*" in a lane: a phase that ran beside others (start_lane)
phase() {
  local name=$1 wall_start=$EPOCHREALTIME cpu cpu_start rc
  shift
  cpu_now; cpu_start=$cpu
  "$@"
  rc=$?
  cpu_now
  phase_table+=("$(phase_row "$name$lane_mark" "$wall_start" "$cpu_start" "$cpu")")
  return $rc
}
cpu_now() {  # sets cpu to the user + system seconds of every finished child process so far
  # In this shell (a $(...) subshell has no children of ours), to a file of its own (lanes run at once).
  local file=$scratch/times.$BASHPID
  times >"$file"
  cpu=$(awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } print s }' "$file")
}
phase_row() {  # name wall-start cpu-start cpu-end
  awk -v name="$1" -v s0="$script_start" -v w0="$2" -v w1="$EPOCHREALTIME" -v c0="$3" -v c1="$4" \
    'BEGIN { s = w0 - s0; w = w1 - w0; c = c1 - c0
             printf "%-26s %5d:%02d %8d:%02d %8d:%02d", name, s / 60, s % 60, w / 60, w % 60, c / 60, c % 60 }'
}
script_start=$EPOCHREALTIME

# start_lane NAME COMMAND...: runs the command in the background, beside what the script does
# next.  Its phases (marked "*" in the table) and its counts of passed and failed tests are
# kept apart and added when join_lane waits for it.  Each lane is a process of its own, so the
# CPU time of its phases is its own, and no phase of another lane or of the script counts it.
declare -A lane_pids=()
start_lane() {
  local name=$1; shift
  (
    phase_table=(); passed=0; failed=0; status=0; lane_mark="*"
    "$@"
    printf '%s\n' "${phase_table[@]}" >"$scratch/lane-$name.rows"
    echo "$passed $failed $status" >"$scratch/lane-$name.counts"
  ) &
  lane_pids[$name]=$!
}
join_lane() {  # NAME
  wait "${lane_pids[$1]}"
  local rows counts
  if ! [ -s "$scratch/lane-$1.counts" ]; then
    echo "[$1] ended without its results"
    failed=$((failed + 1)); status=1; return
  fi
  mapfile -t rows <"$scratch/lane-$1.rows"
  phase_table+=("${rows[@]}")
  read -r -a counts <"$scratch/lane-$1.counts"
  passed=$((passed + counts[0])); failed=$((failed + counts[1]))
  [ "${counts[2]}" -eq 0 ] || status=1
}

phase "install dependencies" bash scripts/install-deps.sh || { echo "installing dependencies failed"; exit 1; }

# The compiler cache stays in ccache's own place for this user (not in the clone, not in the
# scratch home below), so the next run on this machine reuses what this one compiled.
if command -v ccache >/dev/null; then
  CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
  export CCACHE_DIR
fi

# No test may touch this machine's own home, keyring or Java.
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_STATE_HOME=$scratch/state \
       XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
unset JAVA_HOME FENROCLIENT_ENDPOINTS

passed=0
failed=0
status=0

run_ctest() {  # build-folder label [test-name-regex [excluded-name-regex]]
  local log=$scratch/ctest-$2.log
  # shellcheck disable=SC2086  # the priority is a command and its arguments
  (cd "$1" && $priority ctest -j"$jobs" --output-on-failure --timeout 600 ${3:+-R "$3"} ${4:+-E "$4"}) 2>&1 | tee "$log"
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

build() {  # folder label "targets" cmake-args...   (target "all" builds everything)
  local dir=$1 label=$2 targets=$3; shift 3
  # shellcheck disable=SC2086  # the targets are a list
  phase "$label configure" configure "$dir" "$label" "$@" &&
    phase "$label build" $priority cmake --build "$dir" -j"$jobs" --target $targets ||
    { echo "[$label] build failed"; return 1; }
}
priority=""  # "nice -n 10" for the builds and tests that run beside the window tests

# The plain build is the run command's build (scripts/program-config.sh: each of the program's
# files compiled alone, line tables only, lld), plus the tests, whose own files compile in batches
# (about half their compile time), and -Werror: what breaks or warns in a player's first build
# turns CI red.  The sanitizer and fuzz builds make only tests, so their libraries compile in
# batches too.
source scripts/program-config.sh
plain_flags=("${program_config[@]}" -DFENRO_UNITY=ON -DFENRO_WERROR=ON)
linker=()
if command -v ld.lld >/dev/null; then linker=(-DFENRO_LINKER=lld); fi
unity=(-DFENRO_UNITY=ON -DFENRO_UNITY_LIBS=ON)
ci_flags=("${unity[@]}" -DFENRO_WERROR=ON "${linker[@]}")
release_g1=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
debug_g1=(-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)
configure() {  # folder label cmake-args...
  local dir=$1 label=$2; shift 2
  cmake -S "$root" -B "$dir" -G Ninja "$@" >"$scratch/configure-$label.log" 2>&1 ||
    { cat "$scratch/configure-$label.log"; echo "[$label] configure failed"; return 1; }
}

count() {  # label command...: one check that passes or fails as a whole
  local label=$1; shift
  if phase "$label" "$@"; then
    passed=$((passed + 1))
  else
    echo "[$label] failed"
    failed=$((failed + 1)); status=1
  fi
}
format_check() {  # every tracked C++ file (nothing generated is tracked) as clang-format writes it
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}

echo "== habits: formatting, include directions and the desktop entry"
count "format check" format_check
count "include check" bash scripts/check-includes.sh
count "include check test" bash scripts/check-includes-test.sh
count "desktop entry check" desktop-file-validate config/dev.orlimet.fenroclient.desktop

echo "== web interface: type check, unit tests, page build"
phase "page checks and tests" bash -o pipefail -c 'bash scripts/page-tests.sh 2>&1 | tee "$0"' "$scratch/page.log"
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
if build build plain all "${plain_flags[@]}"; then
  phase "plain tests" run_ctest build plain
else
  failed=$((failed + 1)); status=1
fi

window_tests() {
  phase "window tests" bash scripts/window-tests.sh build >"$scratch/window.log" 2>&1
  wpass=$(grep -E '^# pass [0-9]+' "$scratch/window.log" | tail -n 1 | awk '{print $3}')
  wfail=$(grep -E '^# fail [0-9]+' "$scratch/window.log" | tail -n 1 | awk '{print $3}')
  if [ -z "$wpass" ] || [ -z "$wfail" ]; then
    echo "[window] node printed no summary"
    failed=$((failed + 1)); status=1
  else
    passed=$((passed + wpass)); failed=$((failed + wfail))
    [ "$wfail" -eq 0 ] || status=1
  fi
}

# The ASan build and its tests run at a low priority beside the window tests: those mostly wait
# on the window, and must not wait longer for CPU than their own time limits allow.  Nice 10
# leaves the window ~90% of a core it asks for; 19 would also starve the build behind anything
# else on a shared machine.
asan_lane() {
  priority="nice -n 10"
  if build build-asan asan fenro_tests "${ci_flags[@]}" -DCMAKE_BUILD_TYPE=Debug "${debug_g1[@]}" \
       -DFENRO_SANITIZE=ON -DFENRO_BENCH=OFF; then
    phase "asan tests" run_ctest build-asan asan
  else
    failed=$((failed + 1)); status=1
  fi
}

echo "== window tests (the real program in a virtual display), beside the ASan + UBSan build and its tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [ -x build/src/app/fenroclient ]; then
  start_lane window window_tests
else
  echo "[window] no program to test (the plain build failed)"
  failed=$((failed + 1)); status=1
fi
start_lane asan asan_lane
join_lane asan
if [ -n "${lane_pids[window]:-}" ]; then
  join_lane window
  echo "-- window tests"
  cat "$scratch/window.log"
fi

# Only the programs of the layers that run threads, and of them only the tests that do: the task
# pool, the stores under concurrency, dispatch, logging from many threads, downloads, Java detection,
# the launch, the import (its files are written and flushed several at a time).
echo "== build and test the threaded code under ThreadSanitizer"
tsan_programs="fenro_platform_tests fenro_core_tests fenro_minecraft_tests"
tsan_tests='(^|/)(TaskPool|StoreConcurrencyTest|DispatchTest|Log|DownloadTest|DownloadProgressTest|LaunchTest|LaunchEndsEarly|GameWatchTest|FakeRuntimes|ImportTest|ForEachIndex)\.'
# Left out: the download failure table waits for a fake's first byte with a 300 ms stall limit,
# which TSan's slowdown on a busy machine can miss before the request is even sent.
tsan_skip='^DownloadTest\.FailedTransfersLeaveNoFileAtTheDestination$'
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp
if build build-tsan tsan "$tsan_programs" "${ci_flags[@]}" -DCMAKE_BUILD_TYPE=Debug "${debug_g1[@]}" \
     -DFENRO_TSAN=ON -DFENRO_BENCH=OFF; then
  phase "tsan tests" run_ctest build-tsan tsan "$tsan_tests" "$tsan_skip"
else
  failed=$((failed + 1)); status=1
fi

fuzz_seconds() {  # the JSON reader gets a minute; the other targets half that each
  if [ "$1" = json_fuzz ]; then echo 60; else echo 30; fi
}
fuzz_one() {  # fuzzer: runs it for its time, its output in the scratch folder, its status in $fuzzer.rc
  local fuzzer=$1 corpus=$scratch/corpus-$1 seeds=$root/tests/fixtures/fuzz/$1
  mkdir -p "$corpus"
  build-fuzz/$fuzzer -max_total_time="$(fuzz_seconds "$fuzzer")" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) >"$scratch/$fuzzer.log" 2>&1
  echo $? >"$scratch/$fuzzer.rc"
}
# Each fuzzer is one process on one core: they run as many at a time as there are cores (the
# longest first), and their results are read in the list's order once all have ended.
run_fuzzers() {
  local fuzzers fuzzer running=0
  fuzzers=$(cat build-fuzz/fuzzers.txt 2>/dev/null)
  for fuzzer in $(for f in $fuzzers; do echo "$(fuzz_seconds "$f") $f"; done | sort -rn | cut -d' ' -f2); do
    if ((running >= jobs)); then wait -n; running=$((running - 1)); fi
    fuzz_one "$fuzzer" &
    running=$((running + 1))
  done
  wait
  for fuzzer in $fuzzers; do
    echo "-- $fuzzer ($(fuzz_seconds "$fuzzer") s)"
    if [ "$(cat "$scratch/$fuzzer.rc" 2>/dev/null)" = 0 ]; then
      tail -n 5 "$scratch/$fuzzer.log"
      passed=$((passed + 1))
    else
      tail -n 60 "$scratch/$fuzzer.log"
      echo "$fuzzer found a failure"
      failed=$((failed + 1)); status=1
    fi
  done
}

echo "== fuzz targets"
if CC=clang-14 CXX=clang++-14 build build-fuzz fuzz fuzzers -DCMAKE_BUILD_TYPE=RelWithDebInfo "${release_g1[@]}" \
     "${unity[@]}" "${linker[@]}" -DFENRO_FUZZ=ON; then
  phase "fuzzers" run_fuzzers
else
  failed=$((failed + 1)); status=1
fi

echo
printf '%-26s %8s %11s %11s\n' phase start wall "cpu (user+sys)"
cpu_now
printf '%s\n' "${phase_table[@]}" "$(phase_row total "$script_start" 0 "$cpu")"
echo "* ran beside the phases that overlap it (see the start times); its CPU is counted in its own row"
echo
echo "$passed passed, $failed failed"
exit $status
