"""Prints each entry of the ZIP file argv[1] as Python's zipfile reads it, after checking every CRC-32:
name, Unix mode in octal and the data in hex, tab-separated."""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    if bad is not None:
        sys.exit(f"bad entry {bad}")
    for info in archive.infolist():
        data = archive.read(info)
        print(f"{info.filename}\t{info.external_attr >> 16:o}\t{data.hex()}")
