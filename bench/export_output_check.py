#!/usr/bin/python3
"""Checks a filled export output from outside: openpyxl and LibreOffice must read the
same cells in its active sheet.

    /usr/bin/python3 bench/export_output_check.py OUTPUT.xlsx|xlsm

LibreOffice converts the sheet to CSV in a profile of its own that recalculates formulas
on load; every cell without a formula must read alike in both (numbers compared as
numbers), and the formula cells are listed with the values LibreOffice computed.
"""
import csv
import os
import subprocess
import sys
import tempfile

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


def main():
    path = sys.argv[1]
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
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
