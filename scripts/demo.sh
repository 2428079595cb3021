#!/usr/bin/env bash
# Sets up, builds and runs the demo script in local mode (node 0).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd examples
exec ../build/vyx 0 @WELCOME
