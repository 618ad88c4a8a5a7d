#!/usr/bin/python3
"""Checks a filled export output from outside: openpyxl and LibreOffice must read the
same cells in its active sheet.

    /usr/bin/python3 bench/export_output_check.py OUTPUT.xlsx|xlsm [--filled-rows FIRST:LAST]

LibreOffice converts the sheet to CSV in a profile of its own that recalculates formulas
on load; every cell without a formula must read alike in both (numbers compared as
numbers), and the formula cells are listed with the values LibreOffice computed.

With --filled-rows, the rows FIRST to LAST are the filled block, and the totals and the
print area are checked against it: every area in a formula that reaches into the first
filled row from above or from it must reach the last one, every COUNTA over one
column must come out (in LibreOffice) as the number of non-blank cells of that column
in the block, and a print area that starts on or above the block must reach its end.
"""
import argparse
import csv
import os
import re
import subprocess
import sys
import tempfile

from openpyxl.utils import column_index_from_string

import openpyxl

RECALC_PROFILE = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" \
xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse">\
<value>0</value></prop></item>
</oor:items>
"""


def libreoffice_rows(path, work):
    profile = os.path.join(work, "profile")
    os.makedirs(os.path.join(profile, "user"))
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
        f.write(RECALC_PROFILE)
    subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{profile}", "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", work, path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    name = os.path.splitext(os.path.basename(path))[0] + ".csv"
    with open(os.path.join(work, name), encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


def same(value, text):
    if value is None:
        return text == ""
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        try:
            return abs(float(text) - float(value)) < 1e-9
        except ValueError:
            return False
    return str(value) == text


AREA = re.compile(r"\$?([A-Z]{1,3})\$?(\d+):\$?([A-Z]{1,3})\$?(\d+)")
COUNTA = re.compile(r"^=COUNTA\(\$?([A-Z]{1,3})\$?\d+:\$?\1\$?\d+\)$")


def check_block(ws, rows, first, last):
    """Problems of the totals and the print area against the filled rows first..last."""
    problems = []
    counted = 0
    for row in ws.iter_rows(min_row=last + 1):
        for cell in row:
            if not (isinstance(cell.value, str) and cell.value.startswith("=")):
                continue
            for _, top, _, bottom in AREA.findall(cell.value):
                top, bottom = sorted((int(top), int(bottom)))
                if top <= first <= bottom < last:
                    problems.append(f"{cell.coordinate} {cell.value} stops at row {bottom} inside the block")
            match = COUNTA.match(cell.value)
            if match:
                counted += 1
                col = column_index_from_string(match.group(1))
                expected = sum(1 for r in range(first, last + 1) if ws.cell(row=r, column=col).value not in (None, ""))
                lo = rows[cell.row - 1][cell.column - 1] if cell.row <= len(rows) and cell.column <= len(rows[cell.row - 1]) else ""
                if not same(expected, lo):
                    problems.append(f"{cell.coordinate} {cell.value} is {lo!r} in LibreOffice, the block has {expected}")
    area = ws.print_area
    area_text = ",".join(area) if isinstance(area, list) else (area or "")
    for _, top, _, bottom in AREA.findall(area_text):
        top, bottom = sorted((int(top), int(bottom)))
        if top <= first and bottom < last:
            problems.append(f"print area {area_text} ends at row {bottom} inside the block")
    return counted, area_text, problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--filled-rows", help="FIRST:LAST, the filled block")
    args = parser.parse_args()
    path = args.output
    ws = openpyxl.load_workbook(path).active
    with tempfile.TemporaryDirectory() as work:
        rows = libreoffice_rows(path, work)
    compared = differ = 0
    formulas = []
    for row in ws.iter_rows():
        for cell in row:
            lo = rows[cell.row - 1][cell.column - 1] if cell.row <= len(rows) and cell.column <= len(rows[cell.row - 1]) else ""
            if isinstance(cell.value, str) and cell.value.startswith("="):
                formulas.append(f"{cell.coordinate} {cell.value} -> {lo}")
                continue
            compared += 1
            if not same(cell.value, lo):
                differ += 1
                if differ <= 5:
                    print(f"  differs at {cell.coordinate}: openpyxl {cell.value!r}, LibreOffice {lo!r}")
    print(f"export_check sheet={ws.title} rows={ws.max_row} cells_compared={compared} cells_differing={differ}")
    for line in formulas[:6]:
        print(f"  formula {line}")
    problems = []
    if args.filled_rows:
        first, last = (int(n) for n in args.filled_rows.split(":"))
        counted, area, problems = check_block(ws, rows, first, last)
        print(f"export_block rows={first}:{last} counta_checked={counted} print_area={area or '-'} "
              f"problems={len(problems)}")
        for line in problems[:5]:
            print(f"  wrong: {line}")
    sys.exit(1 if differ or problems else 0)


if __name__ == "__main__":
    main()
