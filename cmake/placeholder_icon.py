"""Writes a stand-in ICO (six PNG images, 16 to 256 pixels) for builds without the project's icon."""
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)


def png(size):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    row = b'\x00' + bytes((0x1e, 0x6f, 0xc8, 0xff)) * size
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(row * size))
            + chunk(b'IEND', b''))


images = [png(size) for size in SIZES]
offset = 6 + 16 * len(images)
directory = b''
for size, image in zip(SIZES, images):
    directory += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
    offset += len(image)
with open(sys.argv[1], 'wb') as out:
    out.write(struct.pack('<HHH', 0, 1, len(images)) + directory + b''.join(images))
