"""Registry trees as plain data, read from REG text.

A model maps each key (compared without regard to case) to its spelling and
its values; a value has its spelling, its stored type and its data bytes.
String data is kept as the registry stores it: UTF-16LE with its closing NUL.
"""

import re

REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ = 0, 1, 2, 3, 4, 7
STRING_TYPES = (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ)
TYPE_NAMES = {0: "REG_NONE", 1: "REG_SZ", 2: "REG_EXPAND_SZ", 3: "REG_BINARY",
              4: "REG_DWORD", 5: "REG_DWORD_BIG_ENDIAN", 6: "REG_LINK",
              7: "REG_MULTI_SZ", 11: "REG_QWORD"}

# Windows-1252 as the Windows table has it: the five bytes Python's codec
# leaves undefined map to the control characters of the same number.
_CP1252_HOLES = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def ansi_to_text(data: bytes) -> str:
    return "".join(chr(b) if b in _CP1252_HOLES else bytes([b]).decode("cp1252")
                   for b in data)


def ansi_encodable(char: str) -> bool:
    if len(char) == 1 and ord(char) in _CP1252_HOLES:
        return True
    try:
        char.encode("cp1252")
        return True
    except UnicodeEncodeError:
        return False


def ansi_fold(text: str) -> str:
    """The text as it comes back from the ANSI code page: every character the
    code page lacks (a surrogate pair counts as one) becomes "?"."""
    return "".join(c if ansi_encodable(c) else "?" for c in text)


def text_to_ansi(text: str) -> bytes:
    """The inverse of ansi_to_text."""
    return b"".join(bytes([ord(c)]) if ord(c) in _CP1252_HOLES else c.encode("cp1252")
                    for c in text)


UTF8_MARK = b"\xef\xbb\xbf"


def decode_reg_bytes(data: bytes):
    """The text of a REG file and whether it is a Unicode (UTF-16 or UTF-8) one."""
    if data[:2] == b"\xff\xfe":
        return data[2:].decode("utf-16-le", errors="surrogatepass"), True
    if data[:3] == UTF8_MARK:
        return data[3:].decode("utf-8", errors="replace").split("\0", 1)[0], True
    text = ansi_to_text(data)
    return text.split("\0", 1)[0], False


def utf16z(text: str) -> bytes:
    return text.encode("utf-16-le", errors="surrogatepass") + b"\0\0"


def text_of(data: bytes) -> str:
    """String data without its closing NUL, for comparing and printing."""
    text = data.decode("utf-16-le", errors="surrogatepass")
    return text[:-1] if text.endswith("\0") else text


class Value:
    def __init__(self, name, type_, data):
        self.name, self.type, self.data = name, type_, data

    def describe(self):
        kind = TYPE_NAMES.get(self.type, "type %d" % self.type)
        if self.type in STRING_TYPES:
            return "%s %r" % (kind, text_of(self.data))
        if self.type == REG_DWORD and len(self.data) == 4:
            return "%s 0x%08x" % (kind, int.from_bytes(self.data, "little"))
        return "%s hex:%s" % (kind, self.data.hex(","))


class Key:
    def __init__(self, path):
        self.path = path
        self.values = {}  # lower-case name -> Value


def split_lines(text):
    """Logical lines: a line that ends with a backslash goes on in the next
    one, whose leading blanks are dropped."""
    out, pending = [], None
    for raw in re.split(r"\r\n|\r|\n", text):
        line = raw.lstrip(" \t") if pending is not None else raw
        if pending is not None:
            line = pending + line
        if line.endswith("\\") and not line.lstrip().startswith("["):
            pending = line[:-1]
            continue
        pending = None
        out.append(line)
    if pending is not None:
        out.append(pending)
    return out


_ESCAPES = {"\\": "\\", '"': '"', "n": "\n", "r": "\r", "0": "\0", "t": "\t"}


def read_quoted(line, start):
    """The text of the quoted string that opens at `start`, and the position
    after its closing quote."""
    out, i = [], start + 1
    while i < len(line):
        c = line[i]
        if c == "\\" and i + 1 < len(line):
            nxt = line[i + 1]
            out.append(_ESCAPES.get(nxt, "\\" + nxt))
            i += 2
            continue
        if c == '"':
            return "".join(out), i + 1
        out.append(c)
        i += 1
    raise ValueError("unterminated string: %r" % line)


def parse_data(text, unicode_file):
    """(type, bytes) of the datum after "=", or None for a deletion."""
    if text == "-":
        return None
    if text.startswith('"'):
        value, end = read_quoted(text, 0)
        if text[end:].strip():
            raise ValueError("text after string: %r" % text)
        return REG_SZ, utf16z(value)
    if text.startswith("dword:"):
        return REG_DWORD, int(text[6:], 16).to_bytes(4, "little")
    match = re.match(r"hex(?:\(([0-9a-fA-F]+)\))?:(.*)$", text)
    if not match:
        raise ValueError("unknown datum: %r" % text)
    type_ = int(match.group(1), 16) if match.group(1) else REG_BINARY
    # Each comma-separated item is one byte of one or two digits.
    items = [item.strip() for item in match.group(2).split(",")]
    data = bytes(int(item, 16) for item in items if item)
    if not unicode_file and type_ in STRING_TYPES:
        # A REGEDIT4 file holds typed text in the ANSI code page; the editor
        # stores it widened.
        data = ansi_to_text(data).encode("utf-16-le")
    return type_, data


def parse_reg(text, unicode_file=True):
    """Model of an export: {lower key path: Key}."""
    model, current = {}, None
    for line in split_lines(text):
        stripped = line.strip()
        if not stripped or stripped.startswith(";"):
            continue
        if stripped.startswith("[") and stripped.endswith("]"):
            path = stripped[1:-1]
            current = model.setdefault(path.lower(), Key(path))
            continue
        if current is None:
            continue  # the header line
        if stripped.startswith("@="):
            name, rest = "", stripped[2:]
        elif stripped.startswith('"'):
            name, end = read_quoted(stripped, 0)
            if stripped[end:end + 1] != "=":
                raise ValueError("no '=' after name: %r" % line)
            rest = stripped[end + 1:]
        else:
            raise ValueError("unexpected line under %s: %r" % (current.path, line))
        parsed = parse_data(rest.strip(), unicode_file)
        if parsed is None:
            current.values.pop(name.lower(), None)
        else:
            current.values[name.lower()] = Value(name, *parsed)
    return model


def source_sections(text):
    """Section names of a REG file in file order, each with whether the
    section holds no value line (a line with "=")."""
    sections = []
    for line in split_lines(text):
        stripped = line.strip()
        if not stripped or stripped.startswith(";"):
            continue
        if stripped.startswith("[") and stripped.endswith("]"):
            sections.append([stripped[1:-1].strip(), True])
        elif sections and "=" in stripped:
            sections[-1][1] = False
    return sections


_CONTEXT_ROOT = re.compile(r"^(\s*\[-?)(HKEY_CURRENT_USER|HKEY_LOCAL_MACHINE|HKEY_CLASSES_ROOT"
                           r"|HKCU|HKLM|HKCR)(?=\\|\])", re.IGNORECASE)
_CLASSES_ROOTS = ("hkey_classes_root", "hkcr")


def rewrite_key(key, hive):
    """A key path (after the "-" of a deletion, if any) with a user's,
    machine's or classes root moved to `hive`, the classes below its
    Software\\Classes; other roots stay."""
    root, sep, rest = key.partition("\\")
    if root.lower() in _CLASSES_ROOTS:
        return hive + "\\Software\\Classes" + sep + rest
    if root.lower() in ("hkey_current_user", "hkey_local_machine", "hkcu", "hklm"):
        return hive + sep + rest
    return key


def rewrite_roots(text, hive):
    """REG text whose section lines name `hive` wherever the shell context
    puts their keys: the file as a per-user (HKEY_CURRENT_USER) or all-users
    (HKEY_LOCAL_MACHINE) install should leave the registry."""
    out = []
    for line in re.split(r"(\r\n|\r|\n)", text):
        match = _CONTEXT_ROOT.match(line)
        if match:
            start = match.end(1)
            end = line.find("]", start)
            end = len(line) if end < 0 else end
            line = line[:start] + rewrite_key(line[start:end], hive) + line[end:]
        out.append(line)
    return "".join(out)
