#!/usr/bin/env bash
# Builds the launcher and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/program-config.sh
cmake -S . -B build "${program_config[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target fenroclient
exec build/src/app/fenroclient "$@"
