#!/usr/bin/python3
"""Writes the report template that export tasks fill ("Tổng hợp kết quả tuyển dụng").

    /usr/bin/python3 scripts/make_export_template.py OUT.xlsm [--columns N]
        [--totals spacer|data-row] [--print-area sheet|data-row]

The sheet has a header block, a two-row column heading with merged groups, the styled
data row 8 (explicit height), a thin spacer row 9 that closes the table, a totals row 10
whose formulas span rows 8-9 (so they grow with every row inserted below row 8), and a
merged signature block below. The print area and the repeated heading rows are defined
names. With --columns N (at least 11) the table has N columns; the extra ones get
generic headings (the benchmark uses 40).

The benchmark's other kinds of template: --totals data-row leaves the spacer out and
puts the totals right below the data row, over the data row alone (=COUNTA(B8:B8)), as
template authors often write them; --print-area data-row ends the print area on the
data row. The defaults make the shipped template.

The workbook is written with Debian's openpyxl and then stored as a macro-enabled
package (.xlsm) with fixed member dates, so the same arguments give the same bytes.
"""
import argparse
import datetime
import io
import zipfile

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils import get_column_letter
from openpyxl.workbook.defined_name import DefinedName

HEADINGS = [
    ("STT", 6), ("Họ và tên", 24), ("Ngày sinh", 12), ("Giới tính", 9), ("Vị trí ứng tuyển", 22),
    ("Trình độ", 12), ("Chuyên ngành - Trường đào tạo", 30), ("Kinh nghiệm", 18), ("Ngày phỏng vấn", 13),
    ("Kết quả phỏng vấn", 18), ("Ghi chú", 24),
]
DATA_ROW = 8
FIXED_TIME = (2024, 1, 1, 0, 0, 0)
MACRO_WORKBOOK = "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
PLAIN_WORKBOOK = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"


def build(columns, totals_over_data_row=False, print_to_data_row=False):
    wb = Workbook()
    ws = wb.active
    ws.title = "Tổng hợp KQTD"
    stamp = datetime.datetime(2024, 1, 1)
    wb.properties.created = stamp
    wb.properties.modified = stamp
    wb.properties.creator = "Varnelle"

    headings = HEADINGS + [(f"Cột {i}", 14) for i in range(len(HEADINGS) + 1, columns + 1)]
    last = get_column_letter(columns)
    thin = Side(style="thin", color="000000")
    box = Border(left=thin, right=thin, top=thin, bottom=thin)
    centre = Alignment(horizontal="center", vertical="center", wrap_text=True)
    heading_fill = PatternFill("solid", fgColor="DCE6F1")

    for i, (_, width) in enumerate(headings, start=1):
        ws.column_dimensions[get_column_letter(i)].width = width

    ws["A1"] = "PHÒNG NHÂN SỰ"
    ws["A1"].font = Font(bold=True, size=11)
    ws.merge_cells("A1:D1")
    ws["H1"] = "CỘNG HÒA XÃ HỘI CHỦ NGHĨA VIỆT NAM"
    ws["H1"].font = Font(bold=True, size=11)
    ws["H1"].alignment = Alignment(horizontal="center")
    ws.merge_cells(f"H1:{last}1")
    ws["A3"] = "TỔNG HỢP KẾT QUẢ TUYỂN DỤNG"
    ws["A3"].font = Font(bold=True, size=15, color="1F3864")
    ws["A3"].alignment = Alignment(horizontal="center")
    ws.merge_cells(f"A3:{last}3")
    ws["A4"] = "(Danh sách ứng viên cần trình kết quả phỏng vấn)"
    ws["A4"].font = Font(italic=True, size=10)
    ws["A4"].alignment = Alignment(horizontal="center")
    ws.merge_cells(f"A4:{last}4")

    # Two heading rows: STT and the notes column span both; the others are grouped.
    groups = [("A6:A7", "STT"), ("B6:H6", "THÔNG TIN ỨNG VIÊN"), ("I6:J6", "PHỎNG VẤN"), ("K6:K7", "Ghi chú")]
    if columns > len(HEADINGS):
        groups.append((f"L6:{last}6", "THÔNG TIN KHÁC"))
    for area, text in groups:
        ws[area.split(":")[0]] = text
        ws.merge_cells(area)
    for col in range(1, columns + 1):
        for row in (6, 7):
            cell = ws.cell(row=row, column=col)
            cell.font = Font(bold=True)
            cell.fill = heading_fill
            cell.border = box
            cell.alignment = centre
        if col not in (1, 11):
            ws.cell(row=7, column=col, value=headings[col - 1][0])
    ws.row_dimensions[7].height = 32

    # The data row every output row is styled like.
    for col in range(1, columns + 1):
        cell = ws.cell(row=DATA_ROW, column=col)
        cell.border = box
        cell.alignment = Alignment(horizontal="center" if col in (1, 3, 4, 9) else "left",
                                   vertical="center", wrap_text=True)
        cell.font = Font(size=11)
    ws.cell(row=DATA_ROW, column=1).number_format = "0"
    ws.row_dimensions[DATA_ROW].height = 30

    if totals_over_data_row:
        last_counted = DATA_ROW
    else:
        # The spacer row closes the table; the totals span it so they grow with the data.
        for col in range(1, columns + 1):
            ws.cell(row=DATA_ROW + 1, column=col).border = Border(top=thin, bottom=thin, left=thin, right=thin)
        ws.row_dimensions[DATA_ROW + 1].height = 6
        last_counted = DATA_ROW + 1
    totals = last_counted + 1
    b_rows = f"B{DATA_ROW}:B{last_counted}"
    j_rows = f"J{DATA_ROW}:J{last_counted}"

    ws.cell(row=totals, column=1, value="Tổng số ứng viên")
    ws.merge_cells(start_row=totals, start_column=1, end_row=totals, end_column=5)
    ws.cell(row=totals, column=6, value=f"=COUNTA({b_rows})")
    ws.cell(row=totals, column=9, value="Số đạt:")
    ws.cell(row=totals, column=10, value=f'=COUNTIF({j_rows},"*đạt*")-COUNTIF({j_rows},"*không đạt*")')
    for col in range(1, columns + 1):
        cell = ws.cell(row=totals, column=col)
        cell.font = Font(bold=True)
        cell.border = box
        cell.alignment = Alignment(horizontal="right" if col in (1, 9) else "center", vertical="center")

    # Signature block.
    sign = totals + 2
    for first, last_col, title in ((2, 4, "NGƯỜI LẬP BIỂU"), (8, columns, "TRƯỞNG PHÒNG NHÂN SỰ")):
        ws.cell(row=sign, column=first, value=title).font = Font(bold=True)
        ws.cell(row=sign + 1, column=first, value="(Ký, ghi rõ họ tên)").font = Font(italic=True, size=10)
        ws.merge_cells(start_row=sign, start_column=first, end_row=sign, end_column=last_col)
        ws.merge_cells(start_row=sign + 1, start_column=first, end_row=sign + 1, end_column=last_col)
        ws.merge_cells(start_row=sign + 2, start_column=first, end_row=sign + 4, end_column=last_col)
        for row in (sign, sign + 1):
            ws.cell(row=row, column=first).alignment = Alignment(horizontal="center")

    ws.print_area = f"A1:{last}{DATA_ROW if print_to_data_row else sign + 4}"
    ws.print_title_rows = "6:7"
    ws.page_setup.orientation = "landscape"
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_setup.fitToWidth = 1
    ws.page_setup.fitToHeight = 0
    ws.sheet_properties.pageSetUpPr.fitToPage = True
    return wb


def store_as_macro_enabled(data, out):
    """The package as a macro-enabled workbook, members dated FIXED_TIME."""
    with zipfile.ZipFile(io.BytesIO(data)) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        # The content types first, where readers of the format look for them.
        members = sorted(src.infolist(), key=lambda info: info.filename != "[Content_Types].xml")
        for info in members:
            body = src.read(info.filename)
            if info.filename == "[Content_Types].xml":
                body = body.replace(PLAIN_WORKBOOK.encode(), MACRO_WORKBOOK.encode())
            member = zipfile.ZipInfo(info.filename, FIXED_TIME)
            member.compress_type = zipfile.ZIP_DEFLATED
            dst.writestr(member, body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--columns", type=int, default=len(HEADINGS))
    parser.add_argument("--totals", choices=("spacer", "data-row"), default="spacer")
    parser.add_argument("--print-area", choices=("sheet", "data-row"), default="sheet")
    args = parser.parse_args()
    if args.columns < len(HEADINGS):
        parser.error(f"--columns must be at least {len(HEADINGS)}")
    buffer = io.BytesIO()
    build(args.columns, args.totals == "data-row", args.print_area == "data-row").save(buffer)
    store_as_macro_enabled(buffer.getvalue(), args.out)


if __name__ == "__main__":
    main()
