#!/usr/bin/env bash
# Checks that every #include "..." of the project's own headers points down the layers, as the
# libraries link (cmake: each fenro_layer's DEPS), never up:
#   model < platform < zip < core < auth < minecraft (+ modloaders) < app < shell
#   config sits on model and platform; the test fakes on model, platform and zip.
# Tests (*_test.cpp, *_testing.h, fake_*) may also include the fakes; the program's main sees all.
# Prints each wrong include as file:line and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files -z '*.cpp' '*.h' |
  xargs -0 grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null |
  awk '
    function layer(path) {
      if (path ~ /^model\//) return "model"
      if (path ~ /^src\/platform\/zip\//) return "zip"
      if (path ~ /^src\/platform\//) return "platform"
      if (path ~ /^src\/core\//) return "core"
      if (path ~ /^src\/auth\//) return "auth"
      if (path ~ /^src\/(minecraft|modloaders)\//) return "minecraft"
      if (path ~ /^src\/app\//) return "app"
      if (path ~ /^src\/shell\//) return "shell"
      if (path == "src/main.cpp") return "program"
      if (path ~ /^src\//) return "unknown"
      if (path ~ /^config\//) return "config"
      if (path ~ /^tests\/fakes\//) return "fakes"
      if (path ~ /^bench\//) return "bench"
      return "other"  # a header beside the file, or a library'"'"'s
    }
    BEGIN {
      may["model"] = "model"
      may["platform"] = "model platform"
      may["zip"] = "model platform zip"
      may["core"] = "model platform zip core"
      may["auth"] = "model platform zip core auth"
      may["minecraft"] = "model platform zip core auth minecraft"
      may["app"] = "model platform zip core auth minecraft app"
      may["config"] = "model platform config"
      may["shell"] = "model platform zip core auth minecraft app config shell"
      may["program"] = may["shell"]
      may["fakes"] = "model platform zip fakes"
      may["bench"] = "model platform zip core auth minecraft app fakes"
    }
    {
      split($0, part, ":")
      file = part[1]; line = part[2]
      target = $0; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
      to = layer(target)
      if (to == "other") next
      from = layer(file)
      ok = " " may[from] " "
      base = file; sub(/.*\//, "", base)
      if (base ~ /(_test\.cpp|_testing\.h)$/ || base ~ /^fake_/) ok = ok "fakes "
      if (index(ok, " " to " ") == 0) {
        printf "%s:%s: includes %s (%s), which %s may not use\n", file, line, target, to, from
        bad = 1
      }
    }
    END {
      if (bad) { print "include-direction check failed: a layer includes a layer above it"; exit 1 }
      print "include directions: ok"
    }'
