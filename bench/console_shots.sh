#!/bin/bash
# Pictures of the console and the full-screen charts, Italian and English, at
# 1x and 2x scale, under a virtual display:
#   bench/console_shots.sh FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
OUT=${1:?folder for the pictures}
mkdir -p "$OUT"
cmake --build "$BUILD" --target console_shots qr5-sim NevoCoInt13 qr5_catalogues >/dev/null
unset QT_QPA_PLATFORM
for scale in 1 2; do
  for language in it en; do
    args=("$OUT" "$language-${scale}x")
    [ "$language" = it ] || args+=("$language")
    QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 $((1280 * scale))x$((1024 * scale))x24 -noreset" \
      "$BUILD/bin/console_shots" "${args[@]}"
  done
done
