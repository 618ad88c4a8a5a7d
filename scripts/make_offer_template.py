#!/usr/bin/python3
"""Writes the offer template shared by the ten offer buttons.

    /usr/bin/python3 scripts/make_offer_template.py OUT.xlsm

The sheet "DS" (hidden) holds the candidate's name in A1; the program writes it there.
Five offer letters follow, one per offer button of the shipped settings, each reading the
name from DS!A1 in its greeting and its acceptance line, each with a print area of one
A4 page. The package is a macro-enabled workbook with fixed member dates, so the same
script gives the same bytes.
"""
import datetime
import os
import sys

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, Side

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_export_template import store_as_macro_enabled  # noqa: E402

# (sheet name, kind of contract, salary line)
OFFERS = [
    ("Offer Năng suất lao động", "Hợp đồng lao động hưởng lương theo năng suất",
     "Lương cơ bản kèm thưởng năng suất theo kết quả công việc hằng tháng"),
    ("Offer Hiệu quả", "Hợp đồng lao động hưởng lương theo hiệu quả",
     "Lương cứng kèm thưởng hiệu quả theo chỉ tiêu của bộ phận"),
    ("Offer Trọn gói", "Hợp đồng lao động lương trọn gói",
     "Mức lương trọn gói theo thỏa thuận, đã gồm các khoản phụ cấp"),
    ("Offer Tập sự", "Thỏa thuận tập sự (2 tháng)",
     "Lương tập sự bằng 85% mức lương chính thức của vị trí"),
    ("Offer HO", "Hợp đồng lao động tại Văn phòng chính (HO)",
     "Lương theo thang bảng lương khối văn phòng"),
]


def offer_sheet(wb, title, contract, salary):
    ws = wb.create_sheet(title)
    for col, width in zip("ABCDEF", (4, 22, 18, 18, 18, 14)):
        ws.column_dimensions[col].width = width
    ws["B1"] = "CÔNG TY CỔ PHẦN VARNELLE"
    ws["B1"].font = Font(bold=True, size=11)
    ws["B2"] = "Phòng Nhân sự"
    ws["B2"].font = Font(italic=True, size=10)
    ws["B4"] = "THƯ MỜI NHẬN VIỆC"
    ws["B4"].font = Font(bold=True, size=16, color="1F3864")
    ws["B4"].alignment = Alignment(horizontal="center")
    ws.merge_cells("B4:F4")
    ws["B5"] = contract
    ws["B5"].font = Font(italic=True, size=11)
    ws["B5"].alignment = Alignment(horizontal="center")
    ws.merge_cells("B5:F5")
    ws["B7"] = '="Kính gửi: Anh/Chị "&DS!A1'
    ws["B7"].font = Font(bold=True, size=12)
    ws["B9"] = "Công ty trân trọng mời Anh/Chị nhận việc với các điều kiện sau:"
    rows = [
        ("Hình thức", contract),
        ("Thu nhập", salary),
        ("Thời gian làm việc", "Thứ Hai đến Thứ Sáu, 8:00 - 17:00"),
        ("Ngày nhận việc", "Theo thông báo của Phòng Nhân sự"),
    ]
    thin = Side(style="thin", color="94A3B8")
    for i, (label, text) in enumerate(rows, start=11):
        ws.cell(row=i, column=2, value=label).font = Font(bold=True)
        ws.cell(row=i, column=2).alignment = Alignment(vertical="top")
        ws.cell(row=i, column=3, value=text).alignment = Alignment(wrap_text=True, vertical="top")
        ws.merge_cells(start_row=i, start_column=3, end_row=i, end_column=6)
        ws.row_dimensions[i].height = 30
        for col in range(2, 7):
            ws.cell(row=i, column=col).border = Border(bottom=thin)
    ws["B16"] = "Rất mong Anh/Chị phản hồi trong vòng 3 ngày làm việc kể từ ngày nhận thư."
    ws["B18"] = '="Người nhận việc: "&DS!A1'
    ws["B18"].font = Font(italic=True)
    ws["E18"] = "TRƯỞNG PHÒNG NHÂN SỰ"
    ws["E18"].font = Font(bold=True)
    ws["E18"].alignment = Alignment(horizontal="center")
    ws.merge_cells("E18:F18")
    ws["E19"] = "(Ký, ghi rõ họ tên)"
    ws["E19"].font = Font(italic=True, size=10)
    ws["E19"].alignment = Alignment(horizontal="center")
    ws.merge_cells("E19:F19")
    ws.print_area = "A1:F24"
    ws.page_setup.orientation = "portrait"
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_setup.fitToWidth = 1
    ws.page_setup.fitToHeight = 1
    ws.sheet_properties.pageSetUpPr.fitToPage = True
    return ws


def build():
    wb = Workbook()
    stamp = datetime.datetime(2024, 1, 1)
    wb.properties.created = stamp
    wb.properties.modified = stamp
    wb.properties.creator = "Varnelle"
    ds = wb.active
    ds.title = "DS"
    ds["A1"] = "Tên ứng viên"
    ds.column_dimensions["A"].width = 30
    for title, contract, salary in OFFERS:
        offer_sheet(wb, title, contract, salary)
    ds.sheet_state = "hidden"
    wb.active = 1
    return wb


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    import io
    data = io.BytesIO()
    build().save(data)
    store_as_macro_enabled(data.getvalue(), sys.argv[1])


if __name__ == "__main__":
    main()
