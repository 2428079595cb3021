#!/usr/bin/env bash
# Builds the Debian package (vyx_VERSION_ARCH.deb) in build-deb/ (or
# $BUILD_DIR): the programs and man pages configured for /usr, so the doscmd
# that vyx falls back on is the one the package installs.
#
# The programs are built with the flags that dpkg-buildflags gives a Debian
# package, every hardening feature on (fortified functions, stack
# protector, read-only relocations with immediate binding, position-
# independent executables), and stripped when packed. Only this build folder
# gets them: build/ and the sanitizer and fuzz builds keep their own flags.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-deb}"
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# The flags are given on every run, so a build folder from an older run
# cannot keep stale ones in its cache. CMake's Release flags come after these.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVYX_TESTS=OFF -DVYX_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
rm -f "$build"/vyx_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/vyx_*.deb
