"""The headers of a ZIP file read field by field, apart from any ZIP library: the local and central records
of every entry, and the end records, to compare two packages field by field."""

import struct

LOCAL = b"PK\x03\x04"
CENTRAL = b"PK\x01\x02"
END = b"PK\x05\x06"
ZIP64_END = b"PK\x06\x06"
ZIP64_LOCATOR = b"PK\x06\x07"
ZIP64_EXTRA = 0x0001
LOCAL_FIELDS = ("version_needed", "flags", "method", "time", "date", "crc", "compressed", "size", "name_length",
                "extra_length")
CENTRAL_FIELDS = ("version_made", "version_needed", "flags", "method", "time", "date", "crc", "compressed", "size",
                  "name_length", "extra_length", "comment_length", "disk", "internal", "external", "offset")
# The fields that hold a time, in either record.
TIME_FIELDS = ("time", "date")


def extras(data):
    """{header id: payload} of an extra field."""
    found, position = {}, 0
    while position + 4 <= len(data):
        kind, size = struct.unpack_from("<HH", data, position)
        found[kind] = data[position + 4:position + 4 + size]
        position += 4 + size
    return found


def end_record(data):
    position = data.rfind(END)
    if position < 0:
        raise ValueError("no end of central directory record")
    fields = struct.unpack_from("<HHHHIIH", data, position + 4)
    return position, dict(zip(("disk", "cd_disk", "disk_entries", "entries", "cd_size", "cd_offset",
                                "comment_length"), fields))


def central_directory(data):
    """(offset, entry count) of the central directory, through the ZIP64 end record where there is one."""
    position, end = end_record(data)
    locator = position - 20
    if locator >= 0 and data[locator:locator + 4] == ZIP64_LOCATOR:
        (zip64_end,) = struct.unpack_from("<Q", data, locator + 8)
        entries, _size, offset = struct.unpack_from("<QQQ", data, zip64_end + 32)
        return offset, entries
    return end["cd_offset"], end["entries"]


def record_at(data, at, signature, fields, layout):
    """The record at offset at: its fixed fields, then "name" and "extras"; and the offset after its name and
    extra field."""
    if data[at:at + 4] != signature:
        raise ValueError(f"no record {signature!r} at {at}")
    record = dict(zip(fields, struct.unpack_from(layout, data, at + 4)))
    name_at = at + 4 + struct.calcsize(layout)
    extra_at = name_at + record["name_length"]
    record["name"] = data[name_at:extra_at]
    record["extras"] = extras(data[extra_at:extra_at + record["extra_length"]])
    return record, extra_at + record["extra_length"]


def records(path):
    """[(local record, central record)] of every entry in central-directory order, each a dict of its fields
    with "name" and "extras" ({id: payload}), the local one also with "data" (the stored bytes); and the
    file's bytes after the last central record (the end records)."""
    with open(path, "rb") as package:
        data = package.read()
    offset, count = central_directory(data)
    entries = []
    for _ in range(count):
        central, offset = record_at(data, offset, CENTRAL, CENTRAL_FIELDS, "<HHHHHHIIIHHHHHII")
        offset += central["comment_length"]
        local, data_at = record_at(data, local_offset(central), LOCAL, LOCAL_FIELDS, "<HHHHHIIIHH")
        local["data"] = data[data_at:data_at + compressed_size(central)]
        entries.append((local, central))
    return entries, data[offset:]


def zip64_values(central):
    """The ZIP64 extra field's values of a central record, in the order the format gives them."""
    payload = central["extras"].get(ZIP64_EXTRA, b"")
    values = list(struct.unpack_from(f"<{len(payload) // 8}Q", payload)) if payload else []
    found = {}
    for field in ("size", "compressed", "offset"):
        if central[field] == 0xFFFFFFFF:
            found[field] = values.pop(0)
    return found


def local_offset(central):
    return zip64_values(central).get("offset", central["offset"])


def compressed_size(central):
    return zip64_values(central).get("compressed", central["compressed"])


def uncompressed_size(central):
    return zip64_values(central).get("size", central["size"])


def dos_time(date, time):
    """(year, month, day, hour, minute, second) of an MS-DOS date and time."""
    return (1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2)
