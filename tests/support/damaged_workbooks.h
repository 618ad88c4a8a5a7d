#pragma once
#include <QString>

// Python helpers (for write_with_openpyxl scripts) that damage a workbook the ways
// result files arrive damaged. Each takes the path of a finished workbook and changes it
// in place:
//   break_styles(path)            styles part cut in half (broken XML)
//   cut_sheet_last_row(path, part, cell)
//                                 the sheet part ends inside the given cell of its last row
//   truncate_directory(path)      file cut in the middle of the central directory
//   shift_entry_offsets(path, n)  every directory entry points n bytes past its member
//   shift_directory_offset(path, n)
//                                 the end record points n bytes past the directory
//   corrupt_member(path, part)    the member's compressed bytes overwritten mid-way
//   cut_before_member(path, part) file cut right where the member starts
//   rewrite(path, parts, order)   a new package of the given {name: bytes} in `order`
inline QString damage_helpers()
{
    return QStringLiteral(R"PY(
import os, struct, zipfile

def _parts(path):
    z = zipfile.ZipFile(path)
    names = z.namelist()
    parts = {n: z.read(n) for n in names}
    z.close()
    return names, parts

def rewrite(path, parts, order=None):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
        for n in (order or list(parts)):
            out.writestr(n, parts[n])

def break_styles(path):
    names, parts = _parts(path)
    parts["xl/styles.xml"] = parts["xl/styles.xml"][: len(parts["xl/styles.xml"]) // 2]
    rewrite(path, parts, names)

def cut_sheet_last_row(path, part, cell):
    names, parts = _parts(path)
    xml = parts[part].decode()
    at = xml.rfind('<c r="%s"' % cell)
    parts[part] = xml[: at + len('<c r="%s" t=' % cell)].encode()
    rewrite(path, parts, names)

def _directory(data):
    end = data.rfind(b"PK\x05\x06")
    size, offset = struct.unpack("<II", data[end + 12 : end + 20])
    return end, size, offset

def truncate_directory(path):
    data = open(path, "rb").read()
    end, size, offset = _directory(data)
    open(path, "wb").write(data[: offset + size // 2])

def shift_entry_offsets(path, n):
    data = bytearray(open(path, "rb").read())
    end, size, offset = _directory(bytes(data))
    p = offset
    while p < offset + size:
        name, extra, comment = struct.unpack("<HHH", data[p + 28 : p + 34])
        local = struct.unpack("<I", data[p + 42 : p + 46])[0]
        data[p + 42 : p + 46] = struct.pack("<I", local + n)
        p += 46 + name + extra + comment
    open(path, "wb").write(bytes(data))

def shift_directory_offset(path, n):
    data = bytearray(open(path, "rb").read())
    end, size, offset = _directory(bytes(data))
    data[end + 16 : end + 20] = struct.pack("<I", offset + n)
    open(path, "wb").write(bytes(data))

def _member(path, part):
    z = zipfile.ZipFile(path)
    info = z.getinfo(part)
    z.close()
    data = open(path, "rb").read()
    name, extra = struct.unpack("<HH", data[info.header_offset + 26 : info.header_offset + 30])
    return data, info.header_offset, info.header_offset + 30 + name + extra, info.compress_size

def corrupt_member(path, part):
    data, header, start, size = _member(path, part)
    data = bytearray(data)
    for i in range(start + size // 3, start + size // 3 + max(8, size // 4)):
        data[i] = (data[i] * 7 + 91) % 256
    open(path, "wb").write(bytes(data))

def cut_before_member(path, part):
    data, header, start, size = _member(path, part)
    open(path, "wb").write(data[:header])
)PY");
}
