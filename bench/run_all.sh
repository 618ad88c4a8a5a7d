#!/usr/bin/env bash
# Runs the benchmarks against an existing build: bench/run_all.sh <build dir>
# (scripts/bench.sh builds a Release tree first and then calls this).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:?usage: bench/run_all.sh <build dir>}
BENCH="$BUILD_DIR/bench"
DATA=bench/data
mkdir -p "$DATA"

# Benchmark workbooks, made once: candidate tables of 30 columns, written as the
# program writes its database.
for rows in 10000 100000; do
  file="$DATA/candidates-$rows.xlsx"
  if [ ! -f "$file" ]; then
    "$BENCH/bench_make_workbook" "$rows" "$file"
  fi
done

echo "== Database save (write_table_workbook), median of 5"
"$BENCH/bench_save" 10000 100000
