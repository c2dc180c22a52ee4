#!/usr/bin/env python3
"""Writes a ZIP archive from a list of entries, one per line of a tab-separated file:
method (stored|deflated), Unix mode in octal or "-", CRC-32 to store in hex or "-", name in hex, data in hex."""
import struct
import sys
import zipfile


def patch_crcs(path, crcs):
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        cd_offset = struct.unpack_from("<I", data, len(data) - 22 + 16)[0]
        pos = cd_offset
        while data[pos:pos + 4] == b"PK\x01\x02":
            name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, pos + 28)
            local = struct.unpack_from("<I", data, pos + 42)[0]
            if local in crcs:
                struct.pack_into("<I", data, pos + 16, crcs[local])
                struct.pack_into("<I", data, local + 14, crcs[local])
            pos += 46 + name_len + extra_len + comment_len
        f.seek(0)
        f.write(data)


def main(spec, out):
    crcs = {}
    with zipfile.ZipFile(out, "w") as archive:
        with open(spec) as lines:
            for line in lines:
                method, mode, crc, name, data = line.rstrip("\n").split("\t")
                info = zipfile.ZipInfo(bytes.fromhex(name).decode("utf-8"), (2024, 1, 2, 3, 4, 6))
                info.compress_type = zipfile.ZIP_STORED if method == "stored" else zipfile.ZIP_DEFLATED
                if mode == "-":
                    info.create_system = 0
                else:
                    info.create_system = 3
                    info.external_attr = int(mode, 8) << 16
                archive.writestr(info, bytes.fromhex(data))
                if crc != "-":
                    crcs[info.header_offset] = int(crc, 16)
    patch_crcs(out, crcs)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
