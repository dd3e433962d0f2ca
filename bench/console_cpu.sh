#!/bin/bash
# Builds and runs bench_console under a virtual display:
#   bench/console_cpu.sh [seconds per case, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
cmake --build "$BUILD" --target bench_console qr5-sim NevoCoInt13 >/dev/null
unset QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$BUILD/bin/bench_console" "${1:-30}"
