"""Comparing the registry the editor left with the one the installer left.

Every difference is either one of the kinds the tool documents, counted by
kind, or a failure that names the key, the value and both sides.
"""

import re
from collections import Counter

from regmodel import (REG_BINARY, REG_DWORD, REG_EXPAND_SZ, REG_MULTI_SZ, REG_NONE, REG_SZ,
                      STRING_TYPES, TYPE_NAMES, ansi_fold, ansi_to_text, text_of)

NO_NSIS_TYPE = "value of a type NSIS cannot write, written as REG_BINARY with its bytes"
ANSI_VERSION5_TEXT = ("typed text of a version-5 file saved as ANSI: Wine's editor widens its "
                      "bytes, the tool reads them as UTF-16LE as the header says")
FOLDER_CASE = "folder variable changed the letter case of a folder path"
OUTSIDE_ANSI = "character outside the ANSI code page written as ?"

# The types the script writes with their own command.
NSIS_TYPES = (REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ)


def nsis_can_write(value):
    return value.type in NSIS_TYPES and (value.type != REG_DWORD or len(value.data) == 4)


class Comparison:
    def __init__(self, folders, exact_characters=False):
        # folders: the four folder paths of the machine, each ending with "\".
        self.folders = sorted(folders, key=len, reverse=True)
        self.allowed = Counter()
        self.failures = []
        # With exact characters, keys and values are matched by their own
        # spelling: folding to the code page would pair unrelated names.
        self.fold = (lambda text: text) if exact_characters else ansi_fold

    def fail(self, key, name, what, ours, theirs):
        where = key if name is None else "%s, value %s" % (key, '@' if name == "" else repr(name))
        self.failures.append("%s: %s\n    registry editor: %s\n    installer:       %s"
                             % (where, what, theirs, ours))

    def folder_norm(self, text):
        for path in self.folders:
            text = re.sub(re.escape(path), path.replace("\\", "\\\\"), text, flags=re.IGNORECASE)
        return text

    def same_text(self, theirs, ours):
        """Which documented kinds turn `theirs` into `ours`; None when none do."""
        if theirs == ours:
            return []
        kinds = []
        if self.fold(theirs) != theirs:
            theirs = ansi_fold(theirs)
            kinds.append(OUTSIDE_ANSI)
            if theirs == ours:
                return kinds
        if self.folder_norm(theirs) == self.folder_norm(ours):
            return kinds + [FOLDER_CASE]
        return None

    def compare_value(self, key, theirs, ours, ansi_file):
        kinds = self.same_text(theirs.name, ours.name)
        if kinds is None:
            self.fail(key, theirs.name, "value name differs", repr(ours.name), repr(theirs.name))
            return
        if theirs.type != ours.type:
            # Types are kept exactly, but for those NSIS has no command for.
            if (ours.type == REG_BINARY and theirs.data == ours.data
                    and not nsis_can_write(theirs)):
                kinds.append("%s (%s)" % (NO_NSIS_TYPE, TYPE_NAMES.get(theirs.type, theirs.type)))
            else:
                self.fail(key, theirs.name, "type differs", ours.describe(), theirs.describe())
                return
        elif theirs.data != ours.data:
            text_kinds = None
            if (ansi_file and theirs.type in STRING_TYPES
                    and theirs.data == ansi_to_text(ours.data).encode("utf-16-le")):
                text_kinds = [ANSI_VERSION5_TEXT]
            elif theirs.type in STRING_TYPES:
                text_kinds = self.same_text(text_of(theirs.data), text_of(ours.data))
            if text_kinds is None:
                self.fail(key, theirs.name, "data differs", ours.describe(), theirs.describe())
                return
            kinds += text_kinds
        self.allowed.update(kinds)

    def compare(self, theirs_model, ours_model, ansi_file=False):
        ours_by_fold = {}
        for lower, key in ours_model.items():
            ours_by_fold.setdefault(self.fold(lower), []).append(key)
        for lower, theirs in theirs_model.items():
            folded = self.fold(lower)
            candidates = ours_by_fold.get(folded, [])
            ours = candidates.pop(0) if candidates else None
            if ours is None:
                self.fail(theirs.path, None, "key missing after the installer", "(no key)",
                          "%d value(s)" % len(theirs.values))
                continue
            if ours.path != theirs.path:
                if ansi_fold(theirs.path) == ours.path:
                    self.allowed[OUTSIDE_ANSI] += 1
                else:
                    self.fail(theirs.path, None, "key spelling differs", ours.path, theirs.path)
            self.compare_values(theirs, ours, ansi_file)
        for keys in ours_by_fold.values():
            for ours in keys:
                self.fail(ours.path, None, "key only after the installer",
                          "%d value(s)" % len(ours.values), "(no key)")

    def compare_values(self, theirs_key, ours_key, ansi_file):
        ours_by_fold = {self.fold(self.folder_norm(n)).lower(): v
                        for n, v in ours_key.values.items()}
        for lower, theirs in theirs_key.values.items():
            ours = ours_by_fold.pop(self.fold(self.folder_norm(lower)).lower(), None)
            if ours is None:
                self.fail(theirs_key.path, theirs.name, "value missing after the installer",
                          "(no value)", theirs.describe())
                continue
            self.compare_value(theirs_key.path, theirs, ours, ansi_file)
        for ours in ours_by_fold.values():
            self.fail(ours_key.path, ours.name, "value only after the installer",
                      ours.describe(), "(no value)")

    def report(self, out):
        for kind, count in sorted(self.allowed.items()):
            out.write("allowed: %d x %s\n" % (count, kind))
        for failure in self.failures:
            out.write("FAIL: %s\n" % failure)
        return not self.failures
