#!/usr/bin/env python3
"""Copy an MXF file up to the end of its header metadata (run-in, partition pack, primer pack and
header sets, without trailing fill), so tests can carry real header metadata without essence.

usage: mxf_header_excerpt.py IN.mxf OUT.mxf.hdr
"""
import sys

SMPTE = bytes.fromhex('060e2b34')
PARTITION = bytes.fromhex('060e2b34020501010d010201')


def ber(data, i):
    n = data[i]
    if n < 0x80:
        return n, i + 1
    k = n & 0x7F
    return int.from_bytes(data[i + 1:i + 1 + k], 'big'), i + 1 + k


def is_partition(key):
    return key[0:7] == PARTITION[0:7] and key[8:11] == PARTITION[8:11]


def excerpt(data):
    start = next((o for o in range(min(65537, len(data) - 15)) if is_partition(data[o:o + 16])),
                 None)
    if start is None:
        raise SystemExit('no partition pack in the run-in')
    length, value = ber(data, start + 16)
    header_byte_count = int.from_bytes(data[value + 32:value + 40], 'big')
    i = end = value + length
    consumed, primer_seen = 0, False
    while i + 16 < len(data):
        key = data[i:i + 16]
        length, value = ber(data, i + 16)
        if is_partition(key) and key[13] != 0x05:
            break  # the next partition
        if key[:4] == SMPTE and key[4:6] == b'\x02\x53' and key[8:15] == bytes.fromhex('0d010201011001'):
            break  # index table segment
        if key[:4] == SMPTE and key[4:6] == b'\x01\x02' and key[8] == 0x0D:
            break  # essence element
        i = value + length
        if not (key[:4] == SMPTE and key[8:13] == bytes.fromhex('0301021001')):
            end = i  # trailing fill is left out
        if primer_seen:
            consumed += length + 20
            if header_byte_count and consumed >= header_byte_count:
                break
        if key[8:15] == bytes.fromhex('0d010201010501'):
            primer_seen = True
    return data[:end]


if __name__ == '__main__':
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    with open(sys.argv[2], 'wb') as f:
        f.write(excerpt(data))
