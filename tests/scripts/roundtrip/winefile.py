"""The values of a Wine prefix exactly as stored, read from its registry files.

The registry editor's export is not exact for every value: Wine's editor
writes string data as a string up to its first NUL (so text after a NUL, a
missing terminator or an odd length do not show) and a DWORD as its four low
bytes. The prefix's own files (system.reg for HKEY_LOCAL_MACHINE, user.reg
for HKEY_CURRENT_USER) hold every value's type and bytes; they are read once
the Wine server has ended and written them.
"""

import os
import re

FILES = {"hkey_local_machine": "system.reg", "hkey_current_user": "user.reg"}
_ESCAPES = {"a": "\a", "b": "\b", "e": "\x1b", "f": "\f", "n": "\n", "r": "\r", "t": "\t",
            "v": "\v"}
_HEX = "0123456789abcdefABCDEF"


def _decode(text, start, end_char):
    """(units as str, position after `end_char`) of the escaped text at `start`."""
    out, i = [], start
    while i < len(text):
        c = text[i]
        if c == end_char:
            return "".join(out), i + 1
        if c != "\\" or i + 1 == len(text):
            out.append(c)
            i += 1
            continue
        n = text[i + 1]
        if n == "x":
            j = i + 2
            while j < len(text) and j < i + 6 and text[j] in _HEX:
                j += 1
            out.append(chr(int(text[i + 2:j], 16)) if j > i + 2 else "x")
            i = j
        elif n in "01234567":
            j = i + 1
            while j < len(text) and j < i + 4 and text[j] in "01234567":
                j += 1
            out.append(chr(int(text[i + 1:j], 8)))
            i = j
        else:
            out.append(_ESCAPES.get(n, n))
            i += 2
    raise ValueError("unterminated text in a registry file: %r" % text[start:start + 40])


def _units(text):
    return text.encode("utf-16-le", errors="surrogatepass")


def _value(data):
    """(type, bytes) of the data after "=" in a registry file line."""
    if data.startswith('"'):
        return 1, _units(_decode(data, 1, '"')[0] + "\0")
    for prefix, type_ in (('str:"', 1), ('str(2):"', 2), ('str(7):"', 7)):
        if data.startswith(prefix):
            return type_, _units(_decode(data, len(prefix), '"')[0] + "\0")
    if data.startswith("dword:"):
        return 4, int(data[6:], 16).to_bytes(4, "little")
    match = re.match(r"hex(?:\(([0-9a-fA-F]+)\))?:(.*)$", data)
    if not match:
        raise ValueError("unknown data in a registry file: %r" % data[:40])
    type_ = int(match.group(1), 16) if match.group(1) else 3
    return type_, bytes(int(item, 16) for item in match.group(2).split(",") if item.strip())


def _lines(text):
    """Logical lines: a line that ends with a backslash goes on in the next."""
    pending = ""
    for line in text.split("\n"):
        line = line.rstrip("\r")
        if pending:
            line = pending + line.lstrip()
            pending = ""
        if line.endswith("\\") and not line.startswith("["):
            pending = line[:-1]
            continue
        yield line


def stored_values(prefix, keys):
    """{lower key path: {lower value name: (type, bytes)}} of every key in
    `keys` (full paths under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, long
    names) and the keys below them; other roots give nothing."""
    found = {}
    for key in keys:
        root, _, below = key.partition("\\")
        name = FILES.get(root.lower())
        path = os.path.join(prefix, name) if name else None
        if not path or not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        current = None
        below_lower = below.lower()
        for line in _lines(text):
            if line.startswith("["):
                key_path, _ = _decode(line, 1, "]")
                lowered = key_path.lower()
                inside = lowered == below_lower or lowered.startswith(below_lower + "\\")
                current = None
                if inside:
                    current = found.setdefault((root + "\\" + key_path).lower(), {})
                continue
            if current is None or not line or line[0] not in '@"':
                continue
            if line.startswith("@="):
                value_name, rest = "", line[2:]
            else:
                value_name, end = _decode(line, 1, '"')
                rest = line[end + 1:]
            current[value_name.lower()] = _value(rest)
    return found
