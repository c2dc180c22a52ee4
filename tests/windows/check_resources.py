"""Checks the resources of a Windows executable: GUI subsystem, an icon group of the six sizes 16 to 256
whose images are PNG, a version resource 1.0.0.0 with the product's names, and no application manifest.
Also that it ships stripped: at most SIZE_LIMIT bytes, no debug sections or symbols, and a .gnu_debuglink
naming <file>.debug beside it, whose CRC-32 it records and which holds the debug information."""
import os
import re
import struct
import sys
import zlib

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
GUI_SUBSYSTEM = 2
SIZE_LIMIT = 3_500_000


class Image:
    def __init__(self, path):
        self.data = open(path, 'rb').read()
        pe = struct.unpack_from('<I', self.data, 0x3C)[0]
        assert self.data[pe:pe + 4] == b'PE\0\0', 'not a PE file'
        machine, sections, self.time_stamp, symbols_at, self.symbol_count, optional_size, _ = struct.unpack_from(
            '<HHIIIHH', self.data, pe + 4)
        strings = symbols_at + 18 * self.symbol_count  # long section names: "/offset" into this table
        optional = pe + 24
        assert struct.unpack_from('<H', self.data, optional)[0] == 0x20B, 'not PE32+'
        self.subsystem = struct.unpack_from('<H', self.data, optional + 68)[0]
        rsrc_rva, _ = struct.unpack_from('<II', self.data, optional + 112 + 2 * 8)
        self.sections = []
        self.named_sections = {}
        table = optional + optional_size
        for i in range(sections):
            name, virtual_size, rva, raw_size, raw_offset = struct.unpack_from('<8sIIII', self.data, table + 40 * i)
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset))
            name = name.rstrip(b'\0')
            if name.startswith(b'/') and symbols_at:
                start = strings + int(name[1:])
                name = self.data[start:self.data.index(b'\0', start)]
            self.named_sections[name.decode('ascii')] = self.data[raw_offset:raw_offset + raw_size]
        self.rsrc = self.offset(rsrc_rva) if rsrc_rva else None

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f'rva {rva:#x} outside every section')

    def entries(self, directory):
        named, ids = struct.unpack_from('<HH', self.data, directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from('<II', self.data, directory + 16 + 8 * i)
            yield name, target

    def resources(self):
        """{type id: [bytes of every resource of that type]} (numeric types only)."""
        found = {}
        if self.rsrc is None:
            return found
        for kind, names in self.entries(self.rsrc):
            for _, languages in self.entries(self.rsrc + (names & 0x7FFFFFFF)):
                for _, leaf in self.entries(self.rsrc + (languages & 0x7FFFFFFF)):
                    rva, size = struct.unpack_from('<II', self.data, self.rsrc + leaf)
                    start = self.offset(rva)
                    found.setdefault(kind, []).append(self.data[start:start + size])
        return found


def version_strings(block):
    text = block.decode('utf-16-le', errors='replace')
    fixed = block.find(struct.pack('<I', 0xFEEF04BD))
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from('<IIII', block, fixed + 8)
    return text, (file_ms, file_ls, product_ms, product_ls)


def debug_link_failures(path, image):
    """What tells that the executable is not stripped with its debug information in <file>.debug beside it."""
    failures = []
    size = os.path.getsize(path)
    if size > SIZE_LIMIT:
        failures.append(f'{size} bytes, more than {SIZE_LIMIT}')
    carried = sorted(name for name in image.named_sections if name.startswith('.debug'))
    if carried:
        failures.append(f'debug sections {carried}')
    if image.symbol_count:
        failures.append(f'{image.symbol_count} symbols')
    link = image.named_sections.get('.gnu_debuglink')
    if link is None:
        return failures + ['no .gnu_debuglink']
    name = link[:link.index(b'\0')].decode('utf-8')
    crc = struct.unpack_from('<I', link, (len(name) + 4) // 4 * 4)[0]
    expected = os.path.basename(path) + '.debug'
    if name != expected:
        return failures + [f'the debug link names {name!r}, not {expected!r}']
    debug_path = os.path.join(os.path.dirname(path), name)
    if not os.path.isfile(debug_path):
        return failures + [f'no {name} beside it']
    if zlib.crc32(open(debug_path, 'rb').read()) != crc:
        failures.append(f'the CRC-32 of {name} differs from the one its link records')
    if '.debug_info' not in Image(debug_path).named_sections:
        failures.append(f'{name} has no .debug_info')
    return failures


def main(path):
    image = Image(path)
    failures = debug_link_failures(path, image)
    if image.subsystem != GUI_SUBSYSTEM:
        failures.append(f'subsystem {image.subsystem}, not the GUI subsystem')
    resources = image.resources()
    groups = resources.get(RT_GROUP_ICON, [])
    if len(groups) != 1:
        failures.append(f'{len(groups)} icon groups')
    else:
        count = struct.unpack_from('<H', groups[0], 4)[0]
        sizes = sorted(groups[0][6 + 14 * i] or 256 for i in range(count))
        if sizes != [16, 32, 48, 64, 128, 256]:
            failures.append(f'icon sizes {sizes}')
    icons = resources.get(RT_ICON, [])
    if len(icons) != 6 or not all(icon.startswith(b'\x89PNG') for icon in icons):
        failures.append('the icon images are not six PNG images')
    versions = resources.get(RT_VERSION, [])
    if len(versions) != 1:
        failures.append(f'{len(versions)} version resources')
    else:
        text, numbers = version_strings(versions[0])
        if numbers != (0x10000, 0, 0x10000, 0):
            failures.append(f'fixed version fields {numbers}')
        for key, value in (('FileDescription', 'Zento Updater'), ('ProductName', 'Zento')):
            if not re.search(f'{key}\0+{value}\0', text):
                failures.append(f'no {key} {value!r} in the version resource')
    if RT_MANIFEST in resources:
        failures.append('an application manifest is embedded')
    for failure in failures:
        print(f'{path}: {failure}')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
