#!/usr/bin/env bash
# Screenshots of the main window (and of the e-mail windows, in email/, of the undo and
# duplicate windows, in undo/, of Qt's own dialogs in Vietnamese, in qt/, of texts that
# may be cut and where dialogs land, in fit/, and of a long run's box and a long
# summary, in runs/) with a 1,000-row database, under Xvfb, into
# ${1:-/tmp/varnelle-shots}/<screen size>, on a 1600x1000 and a 1366x768 screen
# (SCREENS overrides the list). The settings folder is a throw-away one.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-/tmp/varnelle-shots}
BUILD_DIR=${BUILD_DIR:-build}
scripts/install-deps.sh
scripts/build.sh --target main_window_shots email_dialog_shots undo_and_duplicates_shots qt_dialog_shots fit_shots \
  run_and_summary_shots \
  bench_make_workbook
mkdir -p "$OUT"
WORK=$(mktemp -d)
"$BUILD_DIR/bench/bench_make_workbook" 1000 "$WORK/database.xlsx" >/dev/null
export APPDATA="$WORK/appdata" XDG_RUNTIME_DIR="$WORK/run" VARNELLE_RESOURCES="$PWD/resources"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
for screen in ${SCREENS:-1600x1000 1366x768}; do
  mkdir -p "$OUT/$screen"
  rm -rf "$APPDATA"
  xvfb-run -a -s "-screen 0 ${screen}x24" "$BUILD_DIR/tests/main_window_shots" "$WORK/database.xlsx" "$OUT/$screen"
  mkdir -p "$OUT/$screen/email"
  xvfb-run -a -s "-screen 0 ${screen}x24" "$BUILD_DIR/tests/email_dialog_shots" "$WORK/database.xlsx" "$OUT/$screen/email"
  # The undo and duplicate windows change the database: they get a copy of it.
  mkdir -p "$OUT/$screen/undo"
  cp "$WORK/database.xlsx" "$WORK/undo.xlsx"
  xvfb-run -a -s "-screen 0 ${screen}x24" "$BUILD_DIR/tests/undo_and_duplicates_shots" "$WORK/undo.xlsx" "$OUT/$screen/undo"
  mkdir -p "$OUT/$screen/fit"
  rm -rf "$APPDATA"
  xvfb-run -a -s "-screen 0 ${screen}x24" "$BUILD_DIR/tests/fit_shots" "$WORK/database.xlsx" "$OUT/$screen/fit"
  mkdir -p "$OUT/$screen/qt"
  xvfb-run -a -s "-screen 0 ${screen}x24" "$BUILD_DIR/tests/qt_dialog_shots" "$OUT/$screen/qt"
  mkdir -p "$OUT/$screen/runs"
  xvfb-run -a -s "-screen 0 ${screen}x24" "$BUILD_DIR/tests/run_and_summary_shots" "$OUT/$screen/runs"
done
rm -rf "$WORK"
