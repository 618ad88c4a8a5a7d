"""openpyxl in read-only mode loading a workbook into a list of rows, for comparison.

Run with Debian's python: /usr/bin/python3 bench/openpyxl_load.py FILE [RUNS]
"""
import resource
import statistics
import sys
import time

import openpyxl


def load(path):
    wb = openpyxl.load_workbook(path, read_only=True)
    rows = [list(r) for r in wb.worksheets[0].iter_rows(values_only=True)]
    wb.close()
    return rows


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    times = []
    rows = []
    for _ in range(runs):
        start = time.perf_counter()
        rows = load(path)
        times.append((time.perf_counter() - start) * 1000)
    peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"openpyxl_ms={statistics.median(times):.1f} rows={len(rows)} peak_rss_mb={peak_mb:.1f}")


if __name__ == "__main__":
    main()
