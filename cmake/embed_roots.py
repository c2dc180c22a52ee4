"""Writes a C++ source holding the certificates of a PEM bundle as DER, indexed by subject name.

    embed_roots.py INPUT_PEM OUTPUT_CPP

The table `zento::net::mozilla_roots` (net/embedded_roots.h) lists each certificate's DER with its subject
name's DER (tag and length included), sorted by the subject's bytes; certificates with the same subject
keep their order in the bundle. Nothing is decoded at run time until a chain names a subject.
"""

import base64
import os
import re
import sys

PEM_BLOCK = re.compile(rb"-----BEGIN CERTIFICATE-----\r?\n(.*?)-----END CERTIFICATE-----", re.S)
SEQUENCE = 0x30
EXPLICIT_VERSION = 0xA0
BYTES_PER_LINE = 24


def element(der, at):
    """(tag, start of the content, end of the element) of the DER element at `at`."""
    tag = der[at]
    length = der[at + 1]
    content = at + 2
    if length & 0x80:
        count = length & 0x7F
        if count == 0 or count > 4:
            raise ValueError("unsupported DER length")
        length = int.from_bytes(der[content:content + count], "big")
        content += count
    end = content + length
    if end > len(der):
        raise ValueError("DER element runs past the end")
    return tag, content, end


def subject_span(der):
    """(offset, length) of the subject Name inside the certificate's DER."""
    tag, content, _ = element(der, 0)
    if tag != SEQUENCE:
        raise ValueError("not a certificate")
    tag, at, _ = element(der, content)  # tbsCertificate
    if tag != SEQUENCE:
        raise ValueError("no tbsCertificate")
    if der[at] == EXPLICIT_VERSION:
        at = element(der, at)[2]
    for _ in range(4):  # serialNumber, signature, issuer, validity
        at = element(der, at)[2]
    tag, _, end = element(der, at)
    if tag != SEQUENCE:
        raise ValueError("no subject")
    return at, end - at


def certificates(pem):
    return [base64.b64decode(b"".join(block.split())) for block in PEM_BLOCK.findall(pem)]


def source(ders, input_name):
    blob = b"".join(ders)
    entries = []
    offset = 0
    for der in ders:
        start, length = subject_span(der)
        entries.append((der[start:start + length], offset + start, length, offset, len(der)))
        offset += len(der)
    entries.sort(key=lambda entry: entry[0])  # stable: equal subjects keep the bundle's order
    lines = [", ".join(f"0x{b:02x}" for b in blob[i:i + BYTES_PER_LINE]) + ","
             for i in range(0, len(blob), BYTES_PER_LINE)] or ["0x00,"]
    rows = [f"    {{{{bytes + {s}, {sl}}}, {{bytes + {c}, {cl}}}}}," for _, s, sl, c, cl in entries]
    return "\n".join([
        f"// Generated from {input_name} by embed_roots.py; do not edit.",
        '#include "net/embedded_roots.h"',
        "",
        "namespace zento::net {",
        "namespace {",
        "const unsigned char bytes[] = {",
        *lines,
        "};",
        f"const RootCertificate roots[{max(len(rows), 1)}] = {{",
        *(rows or ["    {},"]),
        "};",
        "} // namespace",
        f"const std::span<const RootCertificate> mozilla_roots{{roots, {len(rows)}}};",
        "} // namespace zento::net",
        ""])


def main(input_path, output_path):
    with open(input_path, "rb") as pem:
        text = source(certificates(pem.read()), os.path.basename(input_path))
    with open(output_path + ".tmp", "w", encoding="ascii") as out:
        out.write(text)
    os.replace(output_path + ".tmp", output_path)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
