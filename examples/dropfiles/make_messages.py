#!/usr/bin/env python3
"""Writes the sample RBBS MESSAGES file into RBBS/ beside this script: a
header record and the records of nodes 1 and 2, 128 bytes each."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def node_record(avail, annoy, local, snoop, name):
    r = bytearray(b" " * 128)
    r[0:len(name)] = name
    r[31:33] = avail       # sysop available
    r[33:35] = annoy       # sysop annoy
    r[54:56] = local       # caller at the console
    r[57:59] = snoop       # snoop
    return bytes(r)


header = b"RBBS-PC MESSAGES".ljust(128)
records = header + node_record(b"-1", b" 0", b" 0", b"-1", b"JOHN SMITH") \
    + node_record(b" 0", b" 0", b"-1", b" 0", b"SYSOP")
os.makedirs(os.path.join(HERE, "RBBS"), exist_ok=True)
with open(os.path.join(HERE, "RBBS", "MESSAGES"), "wb") as f:
    f.write(records)
