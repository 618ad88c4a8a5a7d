#!/usr/bin/env bash
# Longer reliability runs than CI's: every fuzz target for SECONDS each (600 by default)
# and KILLS interrupted database saves (300 by default).
#   bench/reliability.sh [SECONDS] [KILLS]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-600}
KILLS=${2:-300}

echo "== Fuzz targets, ${SECONDS_EACH} s each"
scripts/fuzz.sh "$SECONDS_EACH"

echo "== Database save killed at random moments, $KILLS times"
scripts/build.sh --target tst_interrupted_save >/dev/null
VARNELLE_SAVE_KILLS=$KILLS QT_QPA_PLATFORM=offscreen "${BUILD_DIR:-build}/tests/tst_interrupted_save" 2>&1 \
  | grep -E 'kills|PASS|FAIL|Totals'
