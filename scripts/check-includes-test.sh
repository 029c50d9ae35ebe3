#!/usr/bin/env bash
# Tests scripts/check-includes.sh on a copy of the tree's C++ files: the tree as it is passes, and
# each scratch file of the table, added alone, makes the check fail with the line that names it,
# or pass when the include is one its layer may make.  Then shows that the program's build
# configuration compiles each file alone, so that one missing an include it uses fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir -p "$tree/scripts"
git ls-files -z '*.cpp' '*.h' | xargs -0 cp --parents -t "$tree"
cp scripts/check-includes.sh "$tree/scripts/"
git -C "$tree" init -q
git -C "$tree" add -A

failed=0
check() {  # name expected-status expected-line
  local name=$1 want=$2 line=$3 status=0
  bash "$tree/scripts/check-includes.sh" >"$scratch/out" 2>&1 || status=$?
  if [ "$status" != "$want" ] || ! grep -qxF -- "$line" "$scratch/out"; then
    echo "FAIL $name: expected exit $want and the line"
    echo "  $line"
    echo "got exit $status and:"
    sed 's/^/  /' "$scratch/out"
    failed=$((failed + 1))
  else
    echo "ok   $name"
  fi
}

ok_line="include directions: ok"
check "the tree as it is" 0 "$ok_line"

# expected exit | scratch file | what it includes | the line the check must print
cases=(
  "1|src/platform/scratch.cpp|src/core/dispatch.h|src/platform/scratch.cpp:1: includes src/core/dispatch.h (core), which platform may not use"
  "1|model/scratch.h|src/platform/log.h|model/scratch.h:1: includes src/platform/log.h (platform), which model may not use"
  "1|src/platform/scratch.cpp|src/platform/zip/zip_reader.h|src/platform/scratch.cpp:1: includes src/platform/zip/zip_reader.h (zip), which platform may not use"
  "1|config/scratch.cpp|src/platform/log.h|config/scratch.cpp:1: includes src/platform/log.h (platform), which config may not use"
  "1|src/core/scratch.cpp|src/auth/sign_in.h|src/core/scratch.cpp:1: includes src/auth/sign_in.h (auth), which core may not use"
  "1|src/auth/scratch.cpp|src/minecraft/versions.h|src/auth/scratch.cpp:1: includes src/minecraft/versions.h (minecraft), which auth may not use"
  "1|src/modloaders/scratch.cpp|src/app/application.h|src/modloaders/scratch.cpp:1: includes src/app/application.h (app), which minecraft may not use"
  "1|src/app/scratch.cpp|src/shell/shell.h|src/app/scratch.cpp:1: includes src/shell/shell.h (shell), which app may not use"
  "1|src/shell/scratch.cpp|src/minecraft/versions.h|src/shell/scratch.cpp:1: includes src/minecraft/versions.h (minecraft), which shell may not use"
  "1|src/shell/scratch.cpp|src/core/dispatch.h|src/shell/scratch.cpp:1: includes src/core/dispatch.h (core), which shell may not use"
  "1|src/shell/scratch.h|src/app/application.h|src/shell/scratch.h:1: includes src/app/application.h (app), which shell may not use"
  "1|src/shell/scratch_test.cpp|tests/testing/core/core_testing.h|src/shell/scratch_test.cpp:1: includes tests/testing/core/core_testing.h (core test helper), which shell may not use"
  "0|src/shell/scratch_test.cpp|tests/testing/config/asset_table_testing.h|$ok_line"
  "1|src/core/scratch.cpp|tests/testing/core/core_testing.h|src/core/scratch.cpp:1: includes tests/testing/core/core_testing.h (core test helper), which core may not use"
  "1|src/platform/scratch_test.cpp|tests/testing/core/core_testing.h|src/platform/scratch_test.cpp:1: includes tests/testing/core/core_testing.h (core test helper), which platform may not use"
  "1|src/core/scratch.cpp|tests/fakes/fake_server.h|src/core/scratch.cpp:1: includes tests/fakes/fake_server.h (fakes), which core may not use"
  "1|src/scratch.cpp|model/result.h|src/scratch.cpp: lies outside the layers' folders"
  "1|tests/testing/scratch_testing.h|model/result.h|tests/testing/scratch_testing.h: lies outside the layers' folders"
  "0|src/core/scratch.cpp|src/platform/zip/zip_reader.h|$ok_line"
  "0|src/app/scratch.cpp|src/minecraft/versions.h|$ok_line"
  "0|src/core/scratch_test.cpp|tests/testing/core/core_testing.h|$ok_line"
  "0|src/minecraft/scratch_test.cpp|tests/testing/model/scratch_dir_testing.h|$ok_line"
  "0|src/auth/scratch_test.cpp|tests/fakes/fake_server.h|$ok_line"
  "0|src/main.cpp|src/shell/shell.h|$ok_line"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r want file target line <<<"$entry"
  existed=0
  [ -e "$tree/$file" ] && existed=1 && cp "$tree/$file" "$scratch/saved"
  mkdir -p "$(dirname "$tree/$file")"
  printf '#include "%s"\n' "$target" >"$tree/$file"
  git -C "$tree" add -- "$file"
  check "$file includes $target" "$want" "$line"
  if [ "$existed" = 1 ]; then
    cp "$scratch/saved" "$tree/$file"
    git -C "$tree" add -- "$file"
  else
    git -C "$tree" rm -q --cached -- "$file"
    rm -- "$tree/$file"
  fi
done

# The plain build compiles each of the program's files alone, as the run command does
# (scripts/program-config.sh): a file that uses a declaration of a header it does not include
# fails it, however its neighbours in a batch would have brought the header in.  The same file
# with its include compiles, so the failure is the missing include's.  Built in the program's
# configuration on a copy of every tracked file, only the scratch file's own object.
build_tree=$scratch/build-tree
mkdir -p "$build_tree"
git ls-files -z | xargs -0 cp --parents -t "$build_tree"
scratch_file=src/shell/scratch.cpp
compile_alone() {  # name expected-status expected-line includes...
  local name=$1 want=$2 line=$3 status=0
  shift 3
  {
    printf '#include "%s"\n' "$@"
    printf 'namespace fenro {\n'
    printf 'void scratch(OperationTable& table, const PluginEnv& env) { add_env_operations(table, env, "scratch", {}); }\n'
    printf '}  // namespace fenro\n'
  } >"$build_tree/$scratch_file"
  (
    cd "$build_tree"
    source scripts/program-config.sh
    cmake -S . -B build "${program_config[@]}" >/dev/null &&
      cmake --build build --target "src/shell/CMakeFiles/fenro_shell.dir/scratch.cpp.o"
  ) >"$scratch/out" 2>&1 || status=$?
  [ "$status" = 0 ] || status=1
  if [ "$status" != "$want" ] || ! grep -qF -- "$line" "$scratch/out"; then
    echo "FAIL $name: expected exit $want and a line with"
    echo "  $line"
    echo "got exit $status and:"
    tail -n 20 "$scratch/out" | sed 's/^/  /'
    failed=$((failed + 1))
  else
    echo "ok   $name"
  fi
}
compile_alone "$scratch_file with every include it uses, compiled alone" 0 "scratch.cpp.o" \
  src/shell/plugin_state.h src/shell/plugin_operations.h
compile_alone "$scratch_file leaning on an include it lacks, compiled alone" 1 \
  "$scratch_file:3:61: error: ‘add_env_operations’ was not declared in this scope" src/shell/plugin_state.h

if [ "$failed" -ne 0 ]; then
  echo "include check test: $failed case(s) failed"
  exit 1
fi
echo "include check test: every case as expected"
