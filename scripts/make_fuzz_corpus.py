#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into OUT/<target>/.

Workbooks come from openpyxl (deflated, as the program meets them) and again with
every member stored, so that mutations land in the XML text itself. Mapping seeds are
the forms the mapping language knows; settings seeds are the shipped defaults and a
small valid file for every other settings file, each behind the byte that selects it;
update seeds are latest-version records (byte 0) and release manifests (byte 1); inbox
seeds are status messages as the team lead's side writes them, and odd ones.
"""
import datetime
import io
import json
import os
import sys
import zipfile

import openpyxl

SETTINGS_FILES = [  # the order of the program's known settings files
    "column_formats.json", "column_visibility.json", "db_location.json",
    "column_droplists.json", "button_order.json", "import_cv_mapping.json",
    "import_list_mapping.json", "ai_extract_config.json", "ai_analysis_config.json",
    "export2_sme_config.json", "sync_config.json", "offer_config.json",
    "reminder_config.json", "email_config.json", "import_ketqua_config.json",
    "mail_server.json", "duplicate_columns.json", "window_state.json", "import_journal.json",
]

HANDWRITTEN_SETTINGS = {
    "column_formats.json": {"Họ và tên": {"bold": True, "color": "#ff0000", "bg": "#ffffff", "align": "center"}},
    "column_visibility.json": ["Ghi chú", "Email"],
    "db_location.json": {"custom_db_path": "/tmp/khong-co/Database.xlsx"},
    "ai_extract_config.json": {"fields": ["Họ và tên"], "model": "x"},
    "sync_config.json": {"share_root": "/tmp/share", "team": "tuyen-dung", "user_code": "an",
                         "role": "member", "auto_push": True},
    "reminder_config.json": {"reminders": [{"time": "08:30", "days": [0, 1, 2], "note": "Gọi ứng viên"}]},
    "email_config.json": {"tabs": [{"name": "Email 1", "subject": "Thư mời {Họ và tên}", "body": "Chào {Họ và tên}",
                                    "to_col": "Email", "cc_col": "", "name_col": "Họ và tên", "gender_col": "Giới tính",
                                    "attachments": [], "trigger_col": "Trạng thái", "trigger_text": "Mời",
                                    "delay_minutes": 5, "schedule_time": "09:00", "action_button": "Email1"}]},
    "import_ketqua_config.json": {"source_folder": "/tmp/kq", "sheet_name": "KQ", "start_row": 2,
                                  "references": [{"src_col": "B", "db_col": "Mã hồ sơ"}],
                                  "data_maps": [{"src_col": "C", "db_col": "Kết quả"}], "schedule_time": "10:00"},
    "mail_server.json": {"host": "smtp.congty.vn", "port": 587, "security": "starttls", "user": "tuyendung",
                         "sender": "tuyendung@congty.vn", "ca_file": ""},
    "duplicate_columns.json": {"phone": "SĐT", "email": "", "id_number": "", "full_name": "Họ và tên",
                               "birth_date": "Ngày sinh"},
    "window_state.json": {"x": 120, "y": 80, "width": 1160, "height": 650, "maximized": False},
    "import_journal.json": {"batches": [{"id": "b1", "time": "2026-12-01 09:30:00", "kind": "list_import",
                                         "files": ["a.xlsx"], "added_columns": [],
                                         "added_rows": "00000000000000010000000000000002",
                                         "changed_rows": [{"row": "0000000000000003", "position": 2, "label": "An",
                                                           "cells": [["Ghi chú", "", "x"]]}]}]},
}

MAPPING_SEEDS = [
    "D8", "$D$8", "D8/D9/D10", 'D8&" - "&E9', "D8 OR E8", 'A1&" "&B1 OR C1/C2',
    "Họ và tên", "B", "XFD1048576", "Sheet2!A1", "A1:B2", '"&"', "OR", "",
    json.dumps({"op": "split", "source": "D8", "delimiter": "/", "side": "middle"}),
    json.dumps({"op": "split", "source": "B", "delimiter": "", "side": "right"}),
    json.dumps(["D8", 5, None]),
]


def workbook_bytes():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    ws.append(["Họ và tên", "Ngày sinh", "Điểm", "Đạt", "Ghi chú"])
    ws.append(["Nguyễn Văn An", datetime.date(1995, 3, 12), 8.5, True, "a & b <c>"])
    ws.append(["Trần Thị Bình", datetime.datetime(1990, 1, 2, 3, 4, 5), 7, False, "=1+1"])
    ws["F3"] = "=C2+C3"
    ws.merge_cells("A5:C6")
    ws["A5"] = "gộp"
    ws["B2"].number_format = "dd/mm/yyyy"
    other = wb.create_sheet("KQ")
    other.sheet_state = "hidden"
    other.append(["Mã", "Kết quả"])
    other.append(["HS001", "Đạt"])
    buf = io.BytesIO()
    wb.save(buf)
    return buf.getvalue()


def restored(data, compression):
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as src, zipfile.ZipFile(out, "w", compression) as dst:
        for info in src.infolist():
            dst.writestr(info.filename, src.read(info.filename))
    return out.getvalue()


def write_link(z, name, target):
    """A symbolic link entry, as zip writes one on a Unix system."""
    link = zipfile.ZipInfo(name)
    link.create_system = 3
    link.external_attr = (0o120777 << 16)
    z.writestr(link, target)


def update_package():
    """A small program folder as a release packs it: files, a folder, a link inside."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        z.writestr("Varnelle", b"\x7fELF program")
        z.writestr("lib/", b"")
        z.writestr("lib/libcore.so.1", b"library")
        z.writestr("resources/system.json", b'{"update_servers": []}')
        write_link(z, "lib/libcore.so", b"libcore.so.1")
    return out.getvalue()


def hostile_update_package():
    """Entries a forged package would use to write outside its folder."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        z.writestr("../escaped", b"x")
        z.writestr("/tmp/absolute", b"x")
        z.writestr("lib\\..\\..\\backslash", b"x")
        write_link(z, "lib/out", b"../../..")
        z.writestr("lib/out/through-link", b"x")
    return out.getvalue()


UPDATE_RECORDS = [
    {"version": "1.0.40", "notes": "Sửa lỗi", "download_url": "/downloads/Varnelle-1.0.40.zip"},
    {"version": '1.0.99<b> </b><a href="http://x">x</a>', "notes": "<img src=x>", "download_url": "/p.zip"},
    {"version": "v1.0.36-beta_2", "download_url": "//elsewhere.example/p.zip"},
    {"version": "", "notes": None},
    {"version": 1.1, "notes": ["a"], "download_url": {"path": "/p.zip"}},
    ["1.0.40"],
]

UPDATE_MANIFESTS = [
    {"product": "Kestrom.Varnelle", "version": "1.0.40", "size": 1234567, "sha256": "ab" * 32},
    {"product": "Kestrom.Other", "version": "1.0.20", "size": 0, "sha256": "AB" * 32},
    {"product": "Kestrom.Varnelle", "version": "1.0.40", "size": -1, "sha256": "ab" * 31},
    {"product": "Kestrom.Varnelle", "version": "1.0.40", "size": 18446744073709551615, "sha256": "zz" * 32},
    {"product": "", "version": None, "size": "10", "sha256": 5},
]

INBOX_MESSAGES = [
    {"column": "Trạng thái", "updates": {"HS01": "Đã ký", "HS02": 5, "HS03": True, "HS04": None}},
    {"column": " Duyệt ", "updates": {" HS01 ": [1, "a"], "HS02": {"x": 1.5}}},
    {"column": "Trạng thái"},
    {"updates": {"HS01": "x"}},
    {"column": 5, "updates": []},
    ["Trạng thái"],
]


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def main(out, resources):
    book = workbook_bytes()
    for target in ("fuzz_workbook_reader", "fuzz_tolerant_zip"):
        folder = os.path.join(out, target)
        write(folder, "deflated.xlsx", book)
        write(folder, "stored.xlsx", restored(book, zipfile.ZIP_STORED))
        write(folder, "cut.xlsx", book[: len(book) * 2 // 3])

    write(os.path.join(out, "fuzz_update_unpack"), "package.zip", update_package())
    write(os.path.join(out, "fuzz_update_unpack"), "hostile.zip", hostile_update_package())

    folder = os.path.join(out, "fuzz_update_record")
    for i, record in enumerate(UPDATE_RECORDS):
        write(folder, f"record{i:02d}", b"\x00" + json.dumps(record, ensure_ascii=False).encode("utf-8"))
    for i, manifest in enumerate(UPDATE_MANIFESTS):
        write(folder, f"manifest{i:02d}", b"\x01" + json.dumps(manifest).encode("utf-8"))

    folder = os.path.join(out, "fuzz_inbox_message")
    for i, message in enumerate(INBOX_MESSAGES):
        write(folder, f"message{i:02d}.json", json.dumps(message, ensure_ascii=False))
    write(folder, "same_key_twice.json", '{"column": "S", "updates": {"HS01": "a", "HS01": "b"}}')

    for i, spec in enumerate(MAPPING_SEEDS):
        write(os.path.join(out, "fuzz_mapping_spec"), f"spec{i:02d}", spec)

    folder = os.path.join(out, "fuzz_settings")
    for index, name in enumerate(SETTINGS_FILES):
        shipped = os.path.join(resources, "default_config", name)
        if os.path.exists(shipped):
            with open(shipped, "rb") as f:
                text = f.read()
        else:
            text = json.dumps(HANDWRITTEN_SETTINGS[name], ensure_ascii=False).encode("utf-8")
        write(folder, name, bytes([index]) + text)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "resources")
