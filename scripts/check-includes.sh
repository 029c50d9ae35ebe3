#!/usr/bin/env bash
# Checks that every #include "..." of the project's own headers points down the layers, as the
# libraries link (cmake: each fenro_layer's DEPS), never up nor sideways.  The layers, lowest first,
# and what each may include besides itself:
#   model       model/                             -
#   platform    src/platform/                      model
#   zip         src/platform/zip/                  model, platform
#   config      config/                            model
#   core        src/core/                          model, platform, zip
#   auth        src/auth/                          model, platform, zip, core
#   minecraft   src/minecraft/, src/modloaders/    model, platform, zip, core, auth
#   app         src/app/                           model, platform, zip, core, auth, minecraft
#   shell       src/shell/                         model, platform, config (the back end it meets
#                                                  only through what main.cpp hands it)
#   program     src/main.cpp                       every layer above
#   fakes       tests/fakes/                       model, platform, zip
#   bench       bench/                             every layer of the back end, and the fakes
# The test helpers sit in tests/testing/<layer>/ and belong to that layer.  Test files (*_test.cpp)
# and the helpers themselves may also include the fakes, and the helpers of their own layer and of
# the layers it may include; no other file includes either.  Every C++ file under src/ sits in one
# of the layers' folders, but main.cpp.
# Prints each wrong include as file:line, and each file outside the layers, and exits 1 when there
# is one.
set -euo pipefail
cd "$(dirname "$0")/.."

{
  # Every file, so that one outside the layers is named even when it includes nothing of ours.
  git ls-files '*.cpp' '*.h' | sed 's/$/:0:/'
  git ls-files -z '*.cpp' '*.h' |
    xargs -0 grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null
} |
  awk '
    function layer(path, folder) {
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
      if (path ~ /^tests\/testing\/[^\/]+\//) {
        folder = path; sub(/^tests\/testing\//, "", folder); sub(/\/.*$/, "", folder)
        return among(folder, helper_layers) ? folder : "unknown"
      }
      if (path ~ /^tests\//) return "unknown"
      if (path ~ /^bench\//) return "bench"
      return "other"  # a header beside the file, or a library'"'"'s
    }
    function is_helper(path) { return path ~ /^tests\/testing\// }
    function is_test(path, base) {
      base = path; sub(/.*\//, "", base)
      return base ~ /_test\.cpp$/ || is_helper(path) || layer(path) == "fakes"
    }
    function among(word, list) { return index(" " list " ", " " word " ") > 0 }
    BEGIN {
      may["model"] = "model"
      may["platform"] = "model platform"
      may["zip"] = "model platform zip"
      may["config"] = "model config"
      may["core"] = "model platform zip core"
      may["auth"] = "model platform zip core auth"
      may["minecraft"] = "model platform zip core auth minecraft"
      may["app"] = "model platform zip core auth minecraft app"
      may["shell"] = "model platform config shell"
      may["program"] = "model platform zip config core auth minecraft app shell"
      may["fakes"] = "model platform zip fakes"
      may["bench"] = "model platform zip core auth minecraft app"
      helper_layers = "model platform zip config core auth minecraft app shell"
    }
    {
      split($0, part, ":")
      file = part[1]; line = part[2]
      from = layer(file)
      if (line == 0) {
        if (from == "unknown") { printf "%s: lies outside the layers'"'"' folders\n", file; bad = 1 }
        next
      }
      target = $0; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
      to = layer(target)
      if (to == "other") next
      if (to == "fakes") ok = is_test(file) || from == "bench"
      else if (is_helper(target)) ok = is_test(file) && among(to, may[from])
      else ok = among(to, may[from])
      if (!ok) {
        what = to
        if (is_helper(target)) what = to " test helper"
        printf "%s:%s: includes %s (%s), which %s may not use\n", file, line, target, what, from
        bad = 1
      }
    }
    END {
      if (bad) {
        print "include-direction check failed: a layer includes one it may not (see scripts/check-includes.sh)"
        exit 1
      }
      print "include directions: ok"
    }'
