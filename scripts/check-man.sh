#!/usr/bin/env bash
# Renders each man page given (roff, or roff.gz) and fails on any warning of
# man or groff, so a page never ships with markup that a reader sees broken.
set -uo pipefail
failed=0
for page in "$@"; do
  warnings="$( { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >/dev/null; } 2>&1
               { zcat -f "$page" | groff -ww -z -t -mandoc; } 2>&1 )"
  if [ -n "$warnings" ]; then
    echo "$page:"
    echo "$warnings"
    failed=1
  fi
done
[ $# -gt 0 ] || { echo "no man page given"; exit 1; }
exit $failed
