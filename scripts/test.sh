#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd build
# The end-to-end fault tests race real processes, sockets and terminals on a
# possibly loaded machine: a case gets a second run before it counts as failed.
ctest -j"$(nproc)" --output-on-failure --timeout 300 --repeat until-pass:2
