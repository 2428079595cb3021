#!/usr/bin/env bash
# Installs what building and testing VYX needs on Debian (skips what is there).
set -euo pipefail
packages=(cmake make g++ clang pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev python3 python3-pexpect python3-pyte
          inetutils-telnet inetutils-telnetd putty-tools socat tmux expect
          scdoc groff-base man-db dpkg-dev file lintian python3-debian nasm dosbox vim)
# vyx-web: Boost.Beast, zlib and libcrypt to build; the console's VGA font;
# Chromium (driven by playwright-core from npm) and Pillow for its browser test.
packages+=(libboost-dev zlib1g-dev libcrypt-dev console-data chromium python3-pil nodejs)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
fi
# playwright-core for the browser test, as its lock file pins it; it uses
# Debian's Chromium and downloads no browser of its own.
browser_test="$(dirname "$0")/../tests/browser"
if [ ! -d "$browser_test/node_modules/playwright-core" ]; then
  (cd "$browser_test" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
