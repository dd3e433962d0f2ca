#!/bin/bash
# Builds and runs bench_console under a virtual display:
#   bench/console_cpu.sh [seconds per case, default 30] [other build folder]
# With another build folder (its bench_console built, e.g. of the commit
# before a change), the two run in turn, twice, in the same display, so that
# a shared machine's load falls on both alike.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
SECONDS_PER_CASE=${1:-30}
OTHER=${2:-}
cmake --build "$BUILD" --target bench_console qr5-sim NevoCoInt13 >/dev/null
unset QT_QPA_PLATFORM
if [ -z "$OTHER" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$BUILD/bin/bench_console" "$SECONDS_PER_CASE"
fi
[ -x "$OTHER/bin/bench_console" ] || { echo "no $OTHER/bin/bench_console" >&2; exit 2; }
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
  for round in 1 2; do
    for build in "$2" "$3"; do
      echo "== $build (round $round)"
      "$build/bin/bench_console" "$1"
    done
  done' interleave "$SECONDS_PER_CASE" "$OTHER" "$BUILD"
