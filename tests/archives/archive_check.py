#!/usr/bin/python3
"""Reads archives written by the tests with Python's own readers and prints what it found.

archive_check.py zip ARCHIVE          one line per entry, tab-separated:
    name, method, crc, size, compressed size, date time, external attributes, host system,
    version made by, version needed, MD5 of the content (each entry is read, so CRCs are checked)
archive_check.py lzma CONTAINER OUT   checks the container's header and table, writes the unpacked
    data to OUT and prints key=value lines
"""
import hashlib
import lzma
import struct
import sys
import zipfile


def check_zip(path):
    with zipfile.ZipFile(path) as zf:
        for info in zf.infolist():
            content = zf.read(info)  # raises BadZipFile on a CRC mismatch
            name = info.filename
            if not info.flag_bits & 0x800:
                # names without the UTF-8 flag are decoded as code page 437; get the stored bytes back
                name = name.encode("cp437").decode("utf-8", "surrogateescape")
            fields = [name, str(info.compress_type), "%08x" % info.CRC, str(info.file_size),
                      str(info.compress_size), "%04d-%02d-%02d %02d:%02d:%02d" % info.date_time,
                      "%08x" % info.external_attr, str(info.create_system), str(info.create_version),
                      str(info.extract_version), hashlib.md5(content).hexdigest()]
            sys.stdout.buffer.write("\t".join(fields).encode("utf-8", "surrogateescape") + b"\n")


def decode_alone(data):
    """Decodes one LZMA 'alone' stream and returns its content and the bytes it used."""
    decoder = lzma.LZMADecompressor(format=lzma.FORMAT_ALONE)
    content = decoder.decompress(data)
    if not decoder.eof:
        sys.exit("LZMA stream not complete")
    return content, len(data) - len(decoder.unused_data)


def check_lzma(path, out):
    blob = open(path, "rb").read()
    if blob[:4] != b"ZMA\0":
        sys.exit("bad signature")
    version, = struct.unpack_from("<I", blob, 4)
    reserved = blob[8:16]
    table_size, = struct.unpack_from("<q", blob, 16)
    table_md5 = blob[24:40].hex()
    table_stream = blob[40:40 + table_size]
    table, used = decode_alone(table_stream)
    if used != table_size:
        sys.exit("table stream size mismatch")
    print("version=%d" % version)
    print("reserved=%s" % reserved.hex())
    print("table_stream_header=%s" % table_stream[:13].hex())
    print("table_md5_ok=%d" % (hashlib.md5(table).hexdigest() == table_md5))
    name_end = table.index(b"\0")
    name = table[:name_end]
    folder_end = table.index(b"\0", name_end + 1)
    folder = table[name_end + 1:folder_end]
    offset, size = struct.unpack_from("<QQ", table, folder_end + 1)
    digest = table[folder_end + 17:folder_end + 33].hex()
    print("table_rest=%d" % (len(table) - (folder_end + 33)))
    print("name=%s" % name.decode("utf-8", "surrogateescape"))
    print("name_hex=%s" % name.hex())
    print("folder=%s" % folder.decode())
    print("offset=%d" % offset)
    print("size=%d" % size)
    print("digest=%s" % digest)
    data_area = blob[40 + table_size:]
    print("data_area=%d" % len(data_area))
    if data_area:
        print("data_stream_header=%s" % data_area[:13].hex())
        content, used = decode_alone(data_area[offset:offset + size])
        print("data_used=%d" % used)
        print("content_md5=%s" % hashlib.md5(content).hexdigest())
        with open(out, "wb") as f:
            f.write(content)


if __name__ == "__main__":
    if sys.argv[1] == "zip":
        check_zip(sys.argv[2])
    else:
        check_lzma(sys.argv[2], sys.argv[3])
