#!/usr/bin/env python3
"""Writes the two sample PCBOARD.SYS records (128 bytes each) into
PCBOARD/ and PCBOARD14/ beside this script: a remote caller on the older
layout, a local log-on on the version 14 layout."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def field(record, offset, data):
    record[offset:offset + len(data)] = data


def older():
    r = bytearray(b" " * 128)
    # Flags "-1" on, " 0" off: display, printer, page bell, caller alarm.
    field(r, 0, b"-1 0-1 0")
    field(r, 8, b"Y")                                    # sysop flag
    field(r, 9, b" 2400")                                # baud rate text
    field(r, 14, b"JOHN SMITH".ljust(27))                # caller's name
    field(r, 41, b"JOHN".ljust(15))                      # first name
    field(r, 56, b"-1")                                  # graphics
    field(r, 58, b"12-22-26")                            # date of call
    field(r, 66, b"11:00 ")                              # time of call
    field(r, 72, struct.pack("<i", 11 * 3600))           # session start, s
    field(r, 76, struct.pack("<i", 45 * 60))             # allowance, s
    field(r, 80, struct.pack("<h", 12))                  # user record
    return bytes(r)


def version14():
    r = bytearray(b" " * 128)
    field(r, 0, b"-1 0-1 0")
    field(r, 8, b" ")                                    # sysop flag
    field(r, 9, b"Y")                                    # error corrected
    field(r, 10, b"N")                                   # page flag
    field(r, 11, b"Y")                                   # graphics
    field(r, 12, b"E")                                   # language
    field(r, 13, b"00000")                               # open baud
    field(r, 18, b"Local")                               # connect speed
    field(r, 23, struct.pack("<h", 1))                   # user record
    field(r, 25, b"MARY".ljust(15))                      # first name
    field(r, 40, b"SECRET".ljust(12))                    # password
    field(r, 52, struct.pack("<h", 660))                 # log-on minute
    field(r, 54, struct.pack("<h", 10))                  # minutes used
    field(r, 56, b"11:00")                               # log-on time
    field(r, 61, struct.pack("<h", 60))                  # time allowed
    field(r, 63, struct.pack("<h", 512))                 # K allowed
    field(r, 65, b"\x00")                                # conference
    field(r, 84, b"MARY ANN LEE".ljust(25))              # caller's name
    field(r, 109, struct.pack("<h", 50))                 # minutes left
    field(r, 111, b"1")                                  # node
    field(r, 112, b"11:30")                              # event time
    field(r, 117, b"-1")                                 # event active
    field(r, 119, b" 0")                                 # slide event
    field(r, 121, struct.pack("<i", 0))                  # memorised message
    field(r, 125, b"1")                                  # com port
    return bytes(r)


for name, data in (("PCBOARD", older()), ("PCBOARD14", version14())):
    assert len(data) == 128
    os.makedirs(os.path.join(HERE, name), exist_ok=True)
    with open(os.path.join(HERE, name, "PCBOARD.SYS"), "wb") as f:
        f.write(data)
