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

echo "== Database load (read the first sheet, build the table), median of 5; peak memory from a single load"
for rows in 10000 100000; do
  file="$DATA/candidates-$rows.xlsx"
  echo "-- $rows rows"
  "$BENCH/bench_load" "$file" --runs 5 | sed 's/peak_rss_mb=.*//'
  "$BENCH/bench_load" "$file" --runs 1 | sed 's/.*\(peak_rss_mb=\)/\1/'
  "$BENCH/bench_load" "$file" --runs 5 --inflate-only
  "$BENCH/bench_load" "$file" --runs 3 --save "$(mktemp -d)/database.xlsx" | grep save_ms
  /usr/bin/python3 bench/openpyxl_load.py "$file" "$([ "$rows" -gt 10000 ] && echo 1 || echo 3)"
done

echo "== Grid rendering (display_page) on 100,000 rows"
QT_QPA_PLATFORM=offscreen "$BENCH/bench_grid_render" 100000

echo "== Search, filters and row changes on 100,000 rows"
QT_QPA_PLATFORM=offscreen "$BENCH/bench_search" 100000

echo "== Imports: a candidate list of 50,000 rows and a batch of 200 CV forms, median of 5"
"$BENCH/bench_list_import"
"$BENCH/bench_cv_import"

echo "== Interview-results import: 20 files of 2,000 rows matched against 100,000 rows, median of 5"
"$BENCH/bench_import3"

echo "== Export task: 500 ticked rows into a 40-column template with merges and totals, median of 5"
# Three kinds of template: totals over the data row and a spacer row (the shipped
# layout), totals over the data row alone, and a print area ending on the data row.
task="$DATA/export-task-40.json"
[ -f "$task" ] || "$BENCH/bench_export_fill" --make-task "$task" "$DATA/candidates-10000.xlsx" --columns 40 --row 8
for kind in spacer totals-data-row print-data-row; do
  case $kind in
    spacer) template="$DATA/export-template-40.xlsm"; options=() ;;
    totals-data-row) template="$DATA/export-template-40-$kind.xlsm"; options=(--totals data-row) ;;
    print-data-row) template="$DATA/export-template-40-$kind.xlsm"; options=(--print-area data-row) ;;
  esac
  echo "-- $kind"
  [ -f "$template" ] || /usr/bin/python3 scripts/make_export_template.py "$template" --columns 40 "${options[@]}"
  out="$(mktemp -d)/export-500.xlsm"
  line=$("$BENCH/bench_export_fill" "$template" "$task" "$DATA/candidates-10000.xlsx" "$out" --rows 500 --runs 5)
  echo "$line"
  /usr/bin/python3 bench/export_output_check.py "$out" --filled-rows "$(sed 's/.* filled_rows=\([0-9]*:[0-9]*\).*/\1/' <<<"$line")"
done

echo "== E-mail merge of 10,000 recipients, median of 9"
"$BENCH/bench_email_merge" 10000

echo "== Offers: 20 candidates from the shipped offer template, one LibreOffice run for the PDFs"
"$BENCH/bench_offer" resources/Offer.xlsm "Offer HO" "$DATA/candidates-10000.xlsx" "$(mktemp -d)/offers" --rows 20

echo "== Team sync on 100,000 rows: the snapshot push after a save, an inbox of 500 messages"
QT_QPA_PLATFORM=offscreen "$BENCH/bench_sync" 100000

echo "== Duplicate finder on 100,000 rows, median of 5"
"$BENCH/bench_duplicates" 100000

echo "== Import journal: recording and undoing a 100,000-row import, a full journal, median of 5"
"$BENCH/bench_import_journal" 100000
