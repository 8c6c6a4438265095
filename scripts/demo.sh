#!/usr/bin/env bash
# Installs, builds, and runs the demo script headless (no board needed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
build/kesh-cli/kesh-cli simulate examples/demo.kesh
