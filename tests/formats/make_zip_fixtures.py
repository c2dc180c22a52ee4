#!/usr/bin/env python3
"""Writes the ZIP archives that the archive reader's tests read.

usage: make_zip_fixtures.py OUT_DIR SET

Sets:
  tools   archives written by Info-ZIP zip, 7-Zip and Python's zipfile, each ARCHIVE beside ARCHIVE.expected:
          the bytes of all its entries in central-directory order as `unzip -p` (or `7z x -so`) prints them
  own     archives of our own writer for what the tools do not write (zstd, xz, data descriptors), each
          beside ARCHIVE.expected holding the original bytes of its entries
  writers archives as other writers leave them (bytes before the archive, LZMA end markers that the flags do
          not announce, bzip2 entries of several streams), each beside ARCHIVE.tree: its entries as `unzip`
          or Python's zipfile extract them (`bzip2 -d` decoding the bzip2 entries, which neither reads)
  names   archives of one or more entries beside ARCHIVE.names: the expected names, one a line
  broken  damaged archives; the test knows what each must fail with
  seeds   small inputs for the fuzz targets: zip/*.zip (every method) and inflate/*.bin (raw
          Deflate and Deflate64 streams)
"""

import binascii
import bz2
import io
import lzma
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

LOCAL_SIGNATURE = 0x04034B50
CENTRAL_SIGNATURE = 0x02014B50
EOCD_SIGNATURE = 0x06054B50
ZIP64_EOCD_SIGNATURE = 0x06064B50
ZIP64_LOCATOR_SIGNATURE = 0x07064B50
DESCRIPTOR_SIGNATURE = 0x08074B50
HOST_UNIX = 3


def sample_files():
    """Name and content of the files that the tool archives hold."""
    rng = random.Random(6)
    words = [b"zento", b"update", b"package", b"entry", b"window", b"deflate", b"archive", b"data"]
    text = b"".join(b" ".join(rng.choice(words) for _ in range(12)) + b"\n" for _ in range(9000))
    noise = rng.randbytes(120_000)
    block = rng.randbytes(40_000)
    # Matches 40 000 bytes back (beyond a 32 KiB window) and runs far longer than 258 bytes.
    repeats = block * 4 + b"a" * 150_000 + block[:1000] * 70
    with open("/usr/bin/bash", "rb") as binary:
        program = binary.read(400_000)
    return [
        ("text.txt", text),
        ("noise.bin", noise),
        ("repeats.bin", repeats),
        ("empty.txt", b""),
        ("sub/dir/program", program),
    ]


def write_tree(root, files):
    for name, content in files:
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content)


def run(args, cwd=None, stdout=None, accepted=(0,)):
    result = subprocess.run(args, cwd=cwd, stdout=stdout or subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if result.returncode not in accepted:
        raise subprocess.CalledProcessError(result.returncode, args)


def write_expected(archive, tool):
    command = ["unzip", "-p", archive] if tool == "unzip" else ["7z", "x", "-so", archive]
    with open(archive + ".expected", "wb") as out:
        run(command, stdout=out)


def write_python_zip64(target, files, mode="w"):
    """ZIP64 by Python's zipfile: every entry with a ZIP64 extra field, and the ZIP64 end records (forced by a
    limit of one entry)."""
    limit = zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP_FILECOUNT_LIMIT = 1
    with zipfile.ZipFile(target, mode, zipfile.ZIP_DEFLATED) as zf:
        for name, content in files:
            with zf.open(name, "w", force_zip64=True) as entry:
                entry.write(content)
    zipfile.ZIP_FILECOUNT_LIMIT = limit


def make_tools(out):
    files = sample_files()
    tree = os.path.join(out, "tree")
    write_tree(tree, files)
    names = [name for name, _ in files]
    archives = []

    def info_zip(archive, *options):
        run(["zip", "-q", "-r", *options, os.path.join(out, archive), "."], cwd=tree)
        archives.append((archive, "unzip"))

    def seven_zip(archive, method, tool="unzip", *options):
        run(["7z", "a", "-tzip", f"-mm={method}", *options, os.path.join(out, archive), *names], cwd=tree)
        archives.append((archive, tool))

    def python_zip(archive, method, tool="unzip"):
        with zipfile.ZipFile(os.path.join(out, archive), "w", method) as zf:
            for name, content in files:
                zf.writestr(name, content)
        archives.append((archive, tool))

    info_zip("infozip_deflate.zip")
    info_zip("infozip_stored.zip", "-0")
    info_zip("infozip_bzip2.zip", "-Z", "bzip2")
    # Written to a pipe, Info-ZIP puts the sizes into data descriptors after the data.
    streamed = subprocess.run(["zip", "-q", "-", *names], cwd=tree, stdout=subprocess.PIPE, check=True).stdout
    with open(os.path.join(out, "infozip_stream.zip"), "wb") as stream:
        stream.write(streamed)
    archives.append(("infozip_stream.zip", "unzip"))
    seven_zip("7z_deflate.zip", "Deflate")
    seven_zip("7z_deflate64.zip", "Deflate64")
    seven_zip("7z_deflate64_ultra.zip", "Deflate64", "unzip", "-mx=9", "-mfb=257")
    seven_zip("7z_bzip2.zip", "BZip2")
    seven_zip("7z_lzma.zip", "LZMA:eos=off", "7z")
    seven_zip("7z_lzma_eos.zip", "LZMA:eos", "7z")
    python_zip("python_stored.zip", zipfile.ZIP_STORED)
    python_zip("python_deflate.zip", zipfile.ZIP_DEFLATED)
    python_zip("python_bzip2.zip", zipfile.ZIP_BZIP2)
    python_zip("python_lzma.zip", zipfile.ZIP_LZMA, "7z")

    write_python_zip64(os.path.join(out, "python_zip64.zip"), files)
    archives.append(("python_zip64.zip", "unzip"))

    for archive, tool in archives:
        write_expected(os.path.join(out, archive), tool)
    shutil.rmtree(tree)


class Entry:
    def __init__(self, name, data, method=0, **options):
        self.name = name if isinstance(name, bytes) else name.encode()
        self.data = data
        self.method = method
        self.compressed = options.get("compressed", compress(method, data))
        self.flags = options.get("flags", 0)
        self.crc = options.get("crc", binascii.crc32(data))
        self.size = options.get("size", len(data))
        self.extra = options.get("extra", b"")
        self.host = options.get("host", 0)
        self.external = options.get("external", 0)
        self.descriptor = options.get("descriptor", False)
        self.local_name_size = options.get("local_name_size", len(self.name))
        self.local_signature = options.get("local_signature", LOCAL_SIGNATURE)
        self.central_signature = options.get("central_signature", CENTRAL_SIGNATURE)
        # Sizes and offset in a ZIP64 extra field of the central record, its 32-bit fields all ones.
        self.zip64 = options.get("zip64", False)


def compress(method, data):
    if method == 0:
        return data
    if method == 8:
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        return packer.compress(data) + packer.flush()
    if method == 93:
        return subprocess.run(["zstd", "-q", "-c", "-19"], input=data, stdout=subprocess.PIPE, check=True).stdout
    if method == 95:
        return lzma.compress(data, format=lzma.FORMAT_XZ)
    return data


def zip_bytes(entries, disk=0, comment=b"", zip64_end=None, central_offset_shift=0):
    """An archive of the entries; zip64_end: None, or the total disk count of a ZIP64 locator."""
    body = bytearray()
    central = bytearray()
    for entry in entries:
        offset = len(body)
        flags = entry.flags | (0x08 if entry.descriptor else 0)
        local_crc, local_csize, local_size = (
            (0, 0, 0) if entry.descriptor else (entry.crc, len(entry.compressed), entry.size)
        )
        body += struct.pack(
            "<IHHHHHIIIHH",
            entry.local_signature,
            20,
            flags,
            entry.method,
            0,
            0x21,
            local_crc,
            local_csize,
            local_size,
            entry.local_name_size,
            0,
        )
        body += entry.name + entry.compressed
        if entry.descriptor:
            body += struct.pack("<IIII", DESCRIPTOR_SIGNATURE, entry.crc, len(entry.compressed), entry.size)
        sizes = (len(entry.compressed), entry.size, offset)
        extra = entry.extra
        if entry.zip64:
            extra += struct.pack("<HHQQQ", 1, 24, entry.size, len(entry.compressed), offset)
            sizes = (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        central += struct.pack(
            "<IHHHHHHIIIHHHHHII",
            entry.central_signature,
            entry.host << 8 | 20,
            20,
            flags,
            entry.method,
            0,
            0x21,
            entry.crc,
            sizes[0],
            sizes[1],
            len(entry.name),
            len(extra),
            0,
            0,
            0,
            entry.external,
            sizes[2],
        )
        central += entry.name + extra
    central_offset = len(body) + central_offset_shift
    count = len(entries)
    tail = bytearray()
    if zip64_end is not None:
        record_offset = len(body) + len(central)
        tail += struct.pack(
            "<IQHHIIQQQQ", ZIP64_EOCD_SIGNATURE, 44, 45, 45, 0, 0, count, count, len(central), central_offset
        )
        tail += struct.pack("<IIQI", ZIP64_LOCATOR_SIGNATURE, 0, record_offset, zip64_end)
        count, central_size, central_offset = 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF
    else:
        central_size = len(central)
    tail += struct.pack("<IHHHHIIH", EOCD_SIGNATURE, disk, disk, count, count, central_size, central_offset,
                        len(comment))
    return bytes(body + central + tail + comment)


def save(out, name, data):
    with open(os.path.join(out, name), "wb") as archive:
        archive.write(data)


def write_archive(out, name, entries, **options):
    save(out, name, zip_bytes(entries, **options))


def write_expected_data(out, name, entries):
    with open(os.path.join(out, name + ".expected"), "wb") as expected:
        expected.write(b"".join(entry.data for entry in entries))


class BitWriter:
    def __init__(self):
        self.value = 0
        self.count = 0

    def bits(self, value, count):
        self.value |= value << self.count
        self.count += count

    def code(self, code, length):
        """A Huffman code, its most significant bit first."""
        self.bits(int(format(code, "0%db" % length)[::-1], 2), length)

    def bytes(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


def fixed_literal(writer, symbol):
    if symbol < 144:
        writer.code(0x30 + symbol, 8)
    elif symbol < 256:
        writer.code(0x190 + symbol - 144, 9)
    elif symbol < 280:
        writer.code(symbol - 256, 7)
    else:
        writer.code(0xC0 + symbol - 280, 8)


# (length symbol, length extra bits, length, distance symbol, distance extra bits, distance)
LONG_MATCHES = [
    (285, 16, 65538, 31, 14, 60000),
    (285, 16, 300, 30, 14, 40000),
    (285, 16, 3, 31, 14, 65536),
    (284, 5, 258, 0, 0, 1),
]
# The same codes after a short history, stretched by a long match of distance 1.
SHORT_LONG_MATCHES = [(285, 16, 65538, 0, 0, 1)] + LONG_MATCHES[1:]


def deflate64_long_matches(literal_count=70_000, matches=LONG_MATCHES):
    """One fixed-Huffman Deflate64 block with what 7-Zip does not write: length code 285 (16 extra bits) for
    lengths up to 65538, and distance codes 30 and 31. Returns the stream and what it decodes to."""
    rng = random.Random(64)
    literals = rng.randbytes(literal_count)
    writer = BitWriter()
    writer.bits(1, 1)  # final block
    writer.bits(1, 2)  # fixed codes
    output = bytearray()
    for byte in literals:
        fixed_literal(writer, byte)
        output.append(byte)
    length_bases = {285: 3, 284: 227}
    distance_bases = {0: 1, 30: 32769, 31: 49153}
    for length_symbol, length_bits, length, distance_symbol, distance_bits, distance in matches:
        fixed_literal(writer, length_symbol)
        writer.bits(length - length_bases[length_symbol], length_bits)
        writer.code(distance_symbol, 5)
        writer.bits(distance - distance_bases[distance_symbol], distance_bits)
        for _ in range(length):
            output.append(output[-distance])
    fixed_literal(writer, 256)
    return writer.bytes(), bytes(output)


def deflate_variant(data, level=9, strategy=zlib.Z_DEFAULT_STRATEGY, flush_every=None):
    packer = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    if flush_every is None:
        return packer.compress(data) + packer.flush()
    # A full flush ends each piece with an empty stored block.
    pieces = [data[i : i + flush_every] for i in range(0, len(data), flush_every)]
    return b"".join(packer.compress(piece) + packer.flush(zlib.Z_FULL_FLUSH) for piece in pieces) + packer.flush()


def make_own(out):
    stream, decoded = deflate64_long_matches()
    write_archive(out, "own_deflate64_long.zip", [Entry("long.bin", decoded, 9, compressed=stream)])
    write_expected(os.path.join(out, "own_deflate64_long.zip"), "unzip")
    with open(os.path.join(out, "own_deflate64_long.zip.expected"), "rb") as expected:
        assert expected.read() == decoded, "unzip decodes the long matches differently"

    rng = random.Random(93)
    text = b"".join(b"line %d of the package text\n" % i for i in range(20000))
    noise = rng.randbytes(70_000)
    mixed = text[:100_000] + noise + text[:50_000]
    variants = [
        Entry("stored_blocks", mixed, 8, compressed=deflate_variant(mixed, level=0)),
        Entry("fixed_codes", mixed, 8, compressed=deflate_variant(mixed, strategy=zlib.Z_FIXED)),
        Entry("flushed", mixed, 8, compressed=deflate_variant(mixed, flush_every=777)),
        Entry("fast", mixed, 8, compressed=deflate_variant(mixed, level=1)),
        Entry("runs", b"z" * 300_000, 8, compressed=deflate_variant(b"z" * 300_000, strategy=zlib.Z_RLE)),
    ]
    sets = {
        "own_deflate_variants.zip": variants,
        "own_zstd.zip": [Entry("a.txt", text, 93), Entry("b.bin", noise, 93), Entry("empty", b"", 93)],
        "own_xz.zip": [Entry("a.txt", text, 95), Entry("b.bin", noise, 95)],
        "own_descriptor.zip": [Entry("a.txt", text, 8, descriptor=True), Entry("b.bin", noise, 0, descriptor=True)],
        "own_comment.zip": [Entry("a.txt", text, 8)],
        "own_zip64_end.zip": [Entry("a.txt", text, 8), Entry("b.bin", noise, 0)],
        "own_zip64_extra.zip": [Entry("a.txt", text, 8, zip64=True), Entry("b.bin", noise, 0, zip64=True)],
        "own_empty.zip": [],
    }
    for name, entries in sets.items():
        options = {}
        if name == "own_comment.zip":
            # The longest comment, holding a false end-record signature.
            options["comment"] = (b"PK\x05\x06" + b"#" * 65531)[:65535]
        if name == "own_zip64_end.zip":
            options["zip64_end"] = 1
        write_archive(out, name, entries, **options)
        write_expected_data(out, name, entries)


def lzma_entry(name, data, **options):
    """A method 14 entry as liblzma's raw LZMA1 encoder writes it: with the end marker, flag bit 1 clear."""
    filters = [{"id": lzma.FILTER_LZMA1, "preset": 6, "dict_size": 1 << 16}]
    properties = lzma._encode_filter_properties(filters[0])
    stream = lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)
    header = struct.pack("<BBH", 9, 20, len(properties)) + properties
    return Entry(name, data, 14, compressed=header + stream, **options)


def bzip2_streams(data, pieces):
    """The data as parallel bzip2 compressors write it: one stream for each piece."""
    step = -(-len(data) // pieces)
    return b"".join(bz2.compress(data[i : i + step]) for i in range(0, len(data), step))


def sfx_stub():
    """What a self-extractor puts before the archive: a program, here bytes that hold no ZIP signature."""
    return (b"MZ" + random.Random(7).randbytes(6000)).replace(b"PK", b"pk")


def extract_reference(archive, tool):
    tree = archive + ".tree"
    if tool == "unzip":
        # 1: a warning, such as the one about bytes before the archive.
        run(["unzip", "-q", archive, "-d", tree], accepted=(0, 1))
    else:
        with zipfile.ZipFile(archive) as zf:
            zf.extractall(tree)


def extract_bzip2_reference(archive):
    """Each entry's data decoded by `bzip2 -d`, which reads every stream."""
    tree = archive + ".tree"
    for info, data in zip(zipfile.ZipFile(archive).infolist(), raw_entry_data(archive)):
        path = os.path.join(tree, info.filename)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            decoded = subprocess.run(["bzip2", "-d", "-c"], input=data, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, check=True)
            out.write(decoded.stdout)


def make_writers(out):
    files = sample_files()
    stub = sfx_stub()
    text = files[0][1]
    save(out, "lzma_end_marker.zip", zip_bytes([lzma_entry(name, content) for name, content in files]))
    extract_reference(os.path.join(out, "lzma_end_marker.zip"), "python")

    save(out, "bzip2_streams.zip", zip_bytes([
        Entry("two.txt", text, 12, compressed=bzip2_streams(text, 2)),
        Entry("sub/many.bin", files[2][1], 12, compressed=bzip2_streams(files[2][1], 7)),
        Entry("with_empty.txt", text, 12, compressed=bz2.compress(text) + bz2.compress(b"")),
        # bzip2 -d ignores what follows the streams unless it begins another one.
        Entry("trailing.txt", text, 12, compressed=bzip2_streams(text, 3) + b"not bzip2"),
        Entry("one.txt", text, 12, compressed=bz2.compress(text)),
    ]))
    extract_bzip2_reference(os.path.join(out, "bzip2_streams.zip"))

    zip64 = io.BytesIO()
    write_python_zip64(zip64, files)
    save(out, "python_zip64_prefixed.zip", stub + zip64.getvalue())
    extract_reference(os.path.join(out, "python_zip64_prefixed.zip"), "python")
    # Appended to a file that is no archive, zipfile writes offsets from the file's start.
    save(out, "python_zip64_appended.zip", stub)
    write_python_zip64(os.path.join(out, "python_zip64_appended.zip"), files, "a")
    extract_reference(os.path.join(out, "python_zip64_appended.zip"), "python")

    tree = os.path.join(out, "tree")
    write_tree(tree, files)
    plain = os.path.join(out, "plain.zip")
    run(["zip", "-q", "-r", plain, "."], cwd=tree)
    shutil.rmtree(tree)
    with open(plain, "rb") as archive:  # as `cat stub.bin plain.zip` joins them
        save(out, "infozip_stub.zip", stub + archive.read())
    os.remove(plain)
    shutil.copyfile(os.path.join(out, "infozip_stub.zip"), os.path.join(out, "infozip_stub_adjusted.zip"))
    run(["zip", "-q", "-A", os.path.join(out, "infozip_stub_adjusted.zip")])
    for name in ("infozip_stub.zip", "infozip_stub_adjusted.zip"):
        extract_reference(os.path.join(out, name), "unzip")


def unicode_path(name, stored, version=1, crc=None):
    field = struct.pack("<BI", version, binascii.crc32(stored) if crc is None else crc) + name.encode()
    return struct.pack("<HH", 0x7075, len(field)) + field


def make_names(out):
    cp437 = bytes(range(0x20, 0x7F)) + bytes(range(0x80, 0x100))
    invalid_utf8 = b"bad\xff\xc3(\xe2\x82\xf0\x9f\x98end\xed\xa0\x80.txt"
    stored = b"plain_name.txt"
    cases = {
        "names_utf8.zip": [Entry("Tiếng Việt/tệp tin.txt", b"x", flags=0x800)],
        "names_invalid_utf8.zip": [Entry(invalid_utf8, b"x", flags=0x800)],
        "names_cp437.zip": [Entry(cp437, b"x")],
        "names_unicode_path.zip": [
            Entry(stored, b"x", extra=unicode_path("đường dẫn/tệp.txt", stored)),
            Entry(stored, b"y", extra=unicode_path("ignored.txt", stored, version=2)),
            Entry(b"caf\x82.txt", b"z", extra=struct.pack("<HH", 0x5455, 1) + b"\x00"),
        ],
    }
    for name, entries in cases.items():
        write_archive(out, name, entries)
        expected = []
        for entry in entries:
            raw = entry.name.decode("utf-8", "replace") if entry.flags & 0x800 else entry.name.decode("cp437")
            expected.append(raw)
        if name == "names_unicode_path.zip":
            expected[0] = "đường dẫn/tệp.txt"
        with open(os.path.join(out, name + ".names"), "w", encoding="utf-8") as listing:
            listing.write("".join(line + "\n" for line in expected))
    write_archive(
        out,
        "modes.zip",
        [
            Entry("run.sh", b"#!/bin/sh\n", host=HOST_UNIX, external=0o100755 << 16),
            Entry("readme.txt", b"text", host=0, external=0x20),
        ],
    )


def xz_huge_dictionary(data):
    """An .xz stream whose block header asks for a 4 GiB dictionary."""
    stream = bytearray(lzma.compress(data, format=lzma.FORMAT_XZ))
    header_start = 12
    header_size = (stream[header_start] + 1) * 4
    # Block flags without sizes, then the LZMA2 filter (id 0x21) with its one-byte dictionary size.
    assert stream[header_start + 1 : header_start + 4] == b"\x00\x21\x01"
    stream[header_start + 4] = 40
    crc_at = header_start + header_size - 4
    struct.pack_into("<I", stream, crc_at, binascii.crc32(stream[header_start:crc_at]))
    return bytes(stream)


def central_record_at(data, index):
    """Where the index-th central record of an archive of zip_bytes (no ZIP64, no comment) starts."""
    at = struct.unpack_from("<I", data, len(data) - 6)[0]
    for _ in range(index):
        at += 46 + sum(struct.unpack_from("<HHH", data, at + 28))
    return at


def patched(data, *fields):
    """The archive with the (offset, format, value) fields written over it."""
    data = bytearray(data)
    for at, layout, value in fields:
        struct.pack_into(layout, data, at, value)
    return bytes(data)


def stored_grown(data, index, local, size):
    """The archive with its stored entry index (local header at local) taken as size bytes long, its CRC-32
    and sizes in both headers following."""
    start = local + 30 + sum(struct.unpack_from("<HH", data, local + 26))
    crc = binascii.crc32(data[start : start + size])
    central = central_record_at(data, index)
    return patched(data, *((at, "<I", value) for base in (local + 14, central + 16)
                           for at, value in ((base, crc), (base + 4, size), (base + 8, size))))


def make_broken_layouts(out, text):
    """Archives whose central directory does not fit, or whose entries overlap."""
    second = text[:5000]
    two = zip_bytes([Entry("a.txt", text, 0), Entry("b.txt", second, 0)])
    end = len(two) - 22
    directory_size = struct.unpack_from("<I", two, end + 12)[0]
    save(out, "central_into_end.zip", patched(two, (end + 12, "<I", directory_size + 10)))
    # The last record's name cut short, the directory's size following the cut.
    save(out, "central_cut.zip", two[: end - 3] + patched(two[end:], (12, "<I", directory_size - 3)))
    save(out, "central_missing_record.zip", patched(two, (end + 8, "<H", 3), (end + 10, "<H", 3)))
    save(out, "central_junk_before_end.zip", two[:end] + b"\0" * 10 + two[end:])
    stub = sfx_stub()
    # zip -A half done: the local header offsets moved past the stub, the directory's offset not.
    save(out, "stub_offsets_moved_twice.zip",
         stub + patched(two, *((central_record_at(two, i) + 42, "<I", offset + len(stub))
                              for i, offset in enumerate((0, 30 + 5 + len(text))))))
    save(out, "overlap_one_local_header.zip", patched(two, (central_record_at(two, 1) + 42, "<I", 0)))
    # a.txt's data runs over b.txt's local header and half its data, as in a zip bomb of quoted entries.
    save(out, "overlap_quoted_data.zip", stored_grown(two, 0, 0, len(text) + 35 + len(second) // 2))
    # b.txt's data runs into the central directory.
    save(out, "overlap_directory.zip", stored_grown(two, 1, 35 + len(text), len(second) + 40))


def make_broken(out):
    text = b"".join(b"broken fixture line %d\n" % i for i in range(3000))
    good = zip_bytes([Entry("a.txt", text, 8)])

    save(out, "not_a_zip.zip", b"This is plain text, not an archive.\n" * 10)
    save(out, "tiny.zip", b"PK")
    save(out, "truncated.zip", good[: len(good) // 2])
    write_archive(out, "multi_disk.zip", [Entry("a.txt", text, 8)], disk=1)
    write_archive(out, "multi_disk_zip64.zip", [Entry("a.txt", text, 8)], zip64_end=3)
    write_archive(out, "bad_central_signature.zip", [Entry("a.txt", text, 8, central_signature=0x12345678)])
    write_archive(out, "central_outside.zip", [Entry("a.txt", text, 8)], central_offset_shift=1000)
    make_broken_layouts(out, text)
    stored = b"plain.txt"
    write_archive(out, "unicode_path_bad_crc.zip",
                  [Entry(stored, b"x", extra=unicode_path("other.txt", stored, crc=0x1234))])
    zip64_short = struct.pack("<HH", 1, 4) + b"\0\0\0\0"
    write_archive(out, "zip64_extra_short.zip",
                  [Entry("a.txt", b"x", extra=zip64_short, compressed=b"x", size=0xFFFFFFFF)])
    write_archive(out, "bad_local_signature.zip", [Entry("a.txt", text, 8, local_signature=0x04034B51)])
    write_archive(out, "local_name_too_long.zip", [Entry("a.txt", b"x", local_name_size=0xFFFF)])
    deflated = compress(8, text)
    write_archive(out, "data_outside.zip", [Entry("a.txt", text, 8, compressed=deflated + b"")])
    data = bytearray(open(os.path.join(out, "data_outside.zip"), "rb").read())
    # Central compressed size of the only entry, far beyond the archive.
    struct.pack_into("<I", data, data.index(struct.pack("<I", CENTRAL_SIGNATURE)) + 20, 0x7FFFFFFF)
    save(out, "data_outside.zip", bytes(data))
    # Distance code 30, which only Deflate64 has.
    far_stream, far_data = deflate64_long_matches(40_000, [(284, 5, 258, 30, 14, 40_000)])
    write_archive(out, "deflate_far_distance.zip", [Entry("a.bin", far_data, 8, compressed=far_stream)])
    write_archive(out, "stored_bad_crc.zip", [Entry("a.txt", text, 0, crc=binascii.crc32(text) ^ 1)])
    write_archive(out, "deflate_bad_crc.zip", [Entry("a.txt", text, 8, crc=binascii.crc32(text) ^ 1)])
    write_archive(out, "deflate_cut.zip", [Entry("a.txt", text, 8, compressed=deflated[: len(deflated) // 2])])
    corrupt = bytearray(deflated)
    corrupt[0] |= 0x06  # block type 3, reserved
    write_archive(out, "deflate_corrupt.zip", [Entry("a.txt", text, 8, compressed=bytes(corrupt))])
    write_archive(out, "size_too_small.zip", [Entry("a.txt", text, 8, size=len(text) - 1)])
    write_archive(out, "size_too_large.zip", [Entry("a.txt", text, 8, size=len(text) + 1)])
    write_archive(out, "method_shrink.zip", [Entry("a.txt", text, 1)])
    write_archive(out, "encrypted_flag.zip", [Entry("a.txt", text, 0, flags=1)])
    aes_extra = struct.pack("<HHHH", 0x9901, 7, 2, 0x4541) + b"\x03\x08\x00"
    write_archive(out, "encrypted_aes_field.zip", [Entry("a.txt", text, 8, extra=aes_extra)])

    lzma_header = struct.pack("<BBH", 16, 2, 5)
    huge_dictionary = lzma_header + struct.pack("<BI", 0x5D, 0xFFFFFFFF) + b"\0" * 16
    write_archive(out, "lzma_huge_dictionary.zip",
                  [Entry("a.txt", b"", 14, compressed=huge_dictionary, size=0xFFFFFFF0)])
    write_archive(out, "lzma_bad_header.zip",
                  [Entry("a.txt", b"", 14, compressed=struct.pack("<BBH", 16, 2, 4) + b"\x5d\0\0\1\0")])
    # Read from a pipe, the data's size is unknown and the frame keeps its 2 GiB window.
    huge_window = subprocess.run(["zstd", "-q", "--long=31", "-c"], input=text, stdout=subprocess.PIPE, check=True)
    write_archive(out, "zstd_huge_window.zip", [Entry("a.txt", text, 93, compressed=huge_window.stdout)])
    write_archive(out, "xz_huge_dictionary.zip", [Entry("a.txt", text, 95, compressed=xz_huge_dictionary(text))])
    write_archive(out, "lzma_end_marker_early.zip", [lzma_entry("a.txt", text, size=len(text) + 1)])
    write_archive(out, "lzma_end_marker_late.zip", [lzma_entry("a.txt", text, size=len(text) - 1)])
    streams = bz2.compress(text) + bz2.compress(text)
    write_archive(out, "bzip2_bad_second_stream.zip",
                  [Entry("a.txt", text, 12, compressed=bz2.compress(text) + b"BZh9 not bzip2")])
    write_archive(out, "bzip2_second_stream_cut.zip",
                  [Entry("a.txt", text * 2, 12, compressed=streams[: len(streams) * 3 // 4])])

    tree = os.path.join(out, "tree")
    write_tree(tree, [("a.txt", text)])
    run(["7z", "a", "-tzip", "-mm=PPMd", os.path.join(out, "7z_ppmd.zip"), "a.txt"], cwd=tree)
    run(["7z", "a", "-tzip", "-pSecret1", "-mem=AES256", os.path.join(out, "7z_aes.zip"), "a.txt"], cwd=tree)
    run(["7z", "a", "-tzip", "-pSecret1", "-mem=ZipCrypto", os.path.join(out, "7z_zipcrypto.zip"), "a.txt"],
        cwd=tree)
    run(["zip", "-q", "-P", "Secret1", os.path.join(out, "infozip_encrypted.zip"), "a.txt"], cwd=tree)
    shutil.rmtree(tree)


def raw_entry_data(archive):
    """The compressed bytes of each entry of an archive."""
    with zipfile.ZipFile(archive) as zf, open(archive, "rb") as raw:
        for info in zf.infolist():
            raw.seek(info.header_offset + 26)
            name_size, extra_size = struct.unpack("<HH", raw.read(4))
            raw.seek(info.header_offset + 30 + name_size + extra_size)
            yield raw.read(info.compress_size)


def make_seeds(out):
    rng = random.Random(5)
    text = b"".join(b"seed line %d of some text\n" % i for i in range(150))
    files = [("a.txt", text), ("b.bin", rng.randbytes(300) * 3), ("c/d.txt", b"short")]
    zips = os.path.join(out, "zip")
    raws = os.path.join(out, "inflate")
    tree = os.path.join(out, "tree")
    for folder in (zips, raws):
        os.makedirs(folder, exist_ok=True)
    write_tree(tree, files)
    names = [name for name, _ in files]
    for method in ["Copy", "Deflate", "Deflate64", "BZip2", "LZMA", "PPMd"]:
        run(["7z", "a", "-tzip", f"-mm={method}", os.path.join(zips, f"7z_{method}.zip"), *names], cwd=tree)
    for method in [93, 95]:
        write_archive(zips, f"own_{method}.zip", [Entry(name, content, method) for name, content in files])
    write_archive(zips, "own_descriptor_zip64.zip", [Entry("a.txt", text, 8, descriptor=True)], zip64_end=1)
    write_archive(zips, "own_lzma_end_marker.zip", [lzma_entry(name, content) for name, content in files])
    write_archive(zips, "own_bzip2_streams.zip", [Entry("a.txt", text, 12, compressed=bzip2_streams(text, 3))])
    zip64 = io.BytesIO()
    write_python_zip64(zip64, files)
    stub = sfx_stub()[:300]
    save(zips, "python_zip64_prefixed.zip", stub + zip64.getvalue())
    with open(os.path.join(zips, "7z_Deflate.zip"), "rb") as plain:
        save(zips, "7z_Deflate_prefixed.zip", stub + plain.read())
    make_broken_layouts(zips, text)
    for method in ["Deflate", "Deflate64"]:
        for index, data in enumerate(raw_entry_data(os.path.join(zips, f"7z_{method}.zip"))):
            with open(os.path.join(raws, f"7z_{method}_{index}.bin"), "wb") as raw:
                raw.write(data)
    for level, strategy in [(0, zlib.Z_DEFAULT_STRATEGY), (1, zlib.Z_FIXED), (9, zlib.Z_DEFAULT_STRATEGY)]:
        packer = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
        with open(os.path.join(raws, f"zlib_{level}_{strategy}.bin"), "wb") as raw:
            raw.write(packer.compress(text + files[1][1]) + packer.flush())
    with open(os.path.join(raws, "long_matches.bin"), "wb") as raw:
        raw.write(deflate64_long_matches(100, SHORT_LONG_MATCHES)[0])
    shutil.rmtree(tree)


def main():
    out, which = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    sets = {"tools": make_tools, "own": make_own, "writers": make_writers, "names": make_names,
            "broken": make_broken, "seeds": make_seeds}
    sets[which](out)


if __name__ == "__main__":
    main()
