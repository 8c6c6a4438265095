#!/usr/bin/env bash
# Installs, builds the two programs (not the tests or benchmarks), and runs the
# demo script headless (no board needed). The build's own output goes to a log
# that is shown only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
echo "Building kesh-cli and kesh-orchestrator (log: build/demo-build.log)..."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! cmake --build build -j"$(nproc)" --target kesh-cli kesh-orchestrator >build/demo-build.log 2>&1; then
  tail -n 40 build/demo-build.log
  echo "The build failed; the whole log is build/demo-build.log." >&2
  exit 1
fi
build/kesh-cli/kesh-cli simulate examples/demo.kesh
