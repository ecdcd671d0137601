#!/usr/bin/env python3
"""Lines of REG files as users write them by hand, slips included: each row
is one file, tried in the three encodings (roundtrip.py row). Whatever the
registry editor makes of a row, the installer must make too.

  reading_rows.py           lists the rows' names, one a line.

Every row's lines follow the key [HKEY_CURRENT_USER\\Software\\Probe]; "\\n"
in a row is a line end of the file's own (CR LF), other line ends stand as
written. The ANSI file has the REGEDIT4 header; the UTF-16 and UTF-8 files
the version 5 header, where typed text is UTF-16LE (a row's "wide" text).
"""

import sys

KEY = "[HKEY_CURRENT_USER\\Software\\Probe]"

ROWS = [
    {"name": "backslash_before_closing_quote",
     "text": '"InstallDir"="C:\\\\Program Files\\\\App\\"\n"Version"="1.0"\n\n'
             "[HKEY_CURRENT_USER\\Software\\Probe\\Settings]\n\"Lang\"=\"en\"\n"},
    {"name": "unclosed_string", "text": '"a"="abc\n"b"="def"\n'},
    {"name": "comment_after_a_string", "text": '"v"="x" ; comment\n"w"="y"\n'},
    {"name": "backslash_after_a_word", "text": 'junk\\\n"v"="x"\n"w"="y"\n'},
    {"name": "backslash_after_a_dword", "text": '"v"=dword:00000001\\\n"w"="y"\n"z"="z"\n'},
    {"name": "backslash_ending_a_hex_list", "text": '"h"=hex:01,02,\\\n"w"="y"\n'},
    {"name": "line_ends_doubled",
     "text": '"P"=hex(2):41,42,\\\r\r\n  43,00\r\r\n',
     "wide": '"P"=hex(2):41,00,42,00,\\\r\r\n  43,00,00,00\r\r\n'},
    {"name": "blank_before_bracket",
     "text": "[HKEY_CURRENT_USER\\Software\\Probe\\t1 ]\n\"a\"=\"b\"\n"},
    {"name": "key_lines",
     "text": "[hkey_current_user\\Software\\Probe\\Lower]\n\"a\"=\"1\"\n"
             "[HKEY_CURRENT_USER\\Software\\\\Probe\\\\Doubled\\]\n\"b\"=\"2\"\n"
             "[HKEY_CURRENT_USER\\Software\\Probe\\Tail] ; note\n\"c\"=\"3\"\n"
             "[ HKEY_CURRENT_USER\\Software\\Probe\\NotAKey]\n\"d\"=\"4\"\n"
             "[HKCU\\Software\\Probe\\Short]\n\"e\"=\"5\"\n"
             "[HKEY_CURRENT_USER\\Software\\Probe\\Broken]\n\"f\"=hex:01,\\\n"
             "[HKEY_CURRENT_USER\\Software\\Probe\\Swallowed]\n\"g\"=\"6\"\n"
             "[HKEY_CURRENT_USER\\Software\\Probe\\OnlyDeletes]\n\"x\"=-\n"},
    {"name": "string_escapes",
     "text": '"s1"="a\\nb"\n"s2"="a\\rb"\n"s3"="C:\\Tools\\qb"\n"s4"="C:\\\\Tools\\\\"\n'
             '"s5"="a\\0b"\n"n\\"q"="v"\n@ = "d" \n"s6"="x";c\n"s7"="$\\{NSISDIR}"\n'},
    {"name": "data_forms",
     "text": '"d1"=dword: 1\n"d2"=dword:2 ;c\n"d3"=dword:000000003\n"d4"=DWORD:4\n'
             '"h1"=hex:001,0x1F, 2,+3\n"h2"=hex:01,,02\n"h3"=hex: 1 ,2\n'
             '"m"=hex(7):61,00,\\\n\n; between\n  00\n"n"=hex():01,02\n"u"=abc\nx=y\n',
     "wide": '"d1"=dword: 1\n"d2"=dword:2 ;c\n"d3"=dword:000000003\n"d4"=DWORD:4\n'
             '"h1"=hex:001,0x1F, 2,+3\n"h2"=hex:01,,02\n"h3"=hex: 1 ,2\n'
             '"m"=hex(7):61,00,00,00,\\\n\n; between\n  00,00\n"n"=hex():01,02\n"u"=abc\n'
             'x=y\n'},
]

ENCODINGS = ("ansi", "utf16", "utf8")


def row_named(name):
    for row in ROWS:
        if row["name"] == name:
            return row
    raise KeyError(name)


def reg_bytes(row, encoding):
    """The row as a REG file in `encoding`."""
    wide = encoding != "ansi"
    header = "Windows Registry Editor Version 5.00" if wide else "REGEDIT4"
    body = row.get("wide", row["text"]) if wide else row["text"]
    # "\n" alone is the file's line end; a "\r" before it belongs to the row.
    text = (header + "\n\n" + KEY + "\n" + body).replace("\r\n", "\0").replace("\n", "\r\n")
    text = text.replace("\0", "\r\n")
    if encoding == "ansi":
        return text.encode("cp1252")
    if encoding == "utf16":
        return b"\xff\xfe" + text.encode("utf-16-le")
    return b"\xef\xbb\xbf" + text.encode("utf-8")


if __name__ == "__main__":
    sys.stdout.write("".join(row["name"] + "\n" for row in ROWS))
