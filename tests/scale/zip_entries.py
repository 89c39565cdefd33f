#!/usr/bin/python3
"""Reads a ZIP archive with Python's zipfile, every entry in full (so each CRC is checked).

zip_entries.py names ARCHIVE   one line per entry: the stored name's bytes in hex, a tab, the content in
                               hex; names may hold any byte, a line break too, hence the hex
zip_entries.py count ARCHIVE   the number of entries and the sum of their sizes
"""
import sys
import zipfile


def raw_name(info):
    # a name without the UTF-8 flag comes back decoded as code page 437, which gives every byte back
    if info.flag_bits & 0x800:
        return info.filename.encode("utf-8", "surrogateescape")
    return info.filename.encode("cp437")


def main(mode, path):
    with zipfile.ZipFile(path) as zf:
        infos = zf.infolist()
        total = 0
        for info in infos:
            content = b""
            with zf.open(info) as entry:
                while True:
                    block = entry.read(1 << 16)
                    if not block:
                        break
                    total += len(block)
                    if mode == "names":
                        content += block
            if mode == "names":
                print("%s\t%s" % (raw_name(info).hex(), content.hex()))
        if mode == "count":
            print("%d %d" % (len(infos), total))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
