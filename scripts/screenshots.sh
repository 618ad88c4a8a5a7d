#!/usr/bin/env bash
# Screenshots of the main window with a 1,000-row database, under Xvfb, into
# ${1:-/tmp/varnelle-shots}. The settings folder is a throw-away one.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-/tmp/varnelle-shots}
BUILD_DIR=${BUILD_DIR:-build}
scripts/install-deps.sh
scripts/build.sh --target main_window_shots bench_make_workbook
mkdir -p "$OUT"
WORK=$(mktemp -d)
"$BUILD_DIR/bench/bench_make_workbook" 1000 "$WORK/database.xlsx" >/dev/null
export APPDATA="$WORK/appdata" XDG_RUNTIME_DIR="$WORK/run" VARNELLE_RESOURCES="$PWD/resources"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 1600x1000x24" "$BUILD_DIR/tests/main_window_shots" "$WORK/database.xlsx" "$OUT"
rm -rf "$WORK"
