#!/usr/bin/env bash
# Installs, builds, and runs every test. BUILD_DIR and extra CMake flags may be given:
#   scripts/test.sh [build-dir] [cmake flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir="${1:-build}"
shift || true
cmake -S . -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
