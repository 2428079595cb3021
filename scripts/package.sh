#!/usr/bin/env bash
# Builds the Debian package (vyx_VERSION_ARCH.deb) in build-deb/ (or
# $BUILD_DIR): the programs and man pages configured for /usr, so the doscmd
# that vyx falls back on is the one the package installs.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-deb}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVYX_TESTS=OFF -DVYX_BENCH=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
rm -f "$build"/vyx_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/vyx_*.deb
