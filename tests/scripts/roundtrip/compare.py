"""Comparing the registry the editor left with the one the installer left.

Every difference is either one of the kinds the tool documents, counted by
kind, or a failure that names the key, the value and both sides.
"""

import re
from collections import Counter

from regmodel import STRING_TYPES, ansi_fold, ansi_to_text, text_of

ANSI_VERSION5_TEXT = ("typed text of a version-5 file saved as ANSI: Wine's editor widens its "
                      "bytes, the tool reads them as UTF-16LE as the header says")
FOLDER_CASE = "folder variable changed the letter case of a folder path"
OUTSIDE_ANSI = "character outside the ANSI code page written as ?"


class Comparison:
    def __init__(self, folders, exact_characters=False):
        # folders: the four folder paths of the machine, each ending with "\".
        self.folders = sorted(folders, key=len, reverse=True)
        self.allowed = Counter()
        self.failures = []
        # Values whose exports are alike: (key, name) on each side, for the
        # check of their bytes as stored (compare_stored).
        self.alike = []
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
            self.fail(key, theirs.name, "type differs", ours.describe(), theirs.describe())
            return
        if theirs.data != ours.data:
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
        elif not kinds:
            self.alike.append(((key, theirs.name), (self.ours_key_path, ours.name)))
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
        self.ours_key_path = ours_key.path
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

    def compare_stored(self, theirs_stored, ours_stored):
        """Values whose exports are alike must be alike as stored too (see
        winefile.py); a value either side's files do not hold is not looked at."""
        for (theirs_key, theirs_name), (ours_key, ours_name) in self.alike:
            theirs = theirs_stored.get(theirs_key.lower(), {}).get(theirs_name.lower())
            ours = ours_stored.get(ours_key.lower(), {}).get(ours_name.lower())
            if theirs is None or ours is None or theirs == ours:
                continue
            self.fail(theirs_key, theirs_name, "stored data differs (the exports show both alike)",
                      "type %d hex:%s" % (ours[0], ours[1].hex(",")),
                      "type %d hex:%s" % (theirs[0], theirs[1].hex(",")))

    def report(self, out):
        for kind, count in sorted(self.allowed.items()):
            out.write("allowed: %d x %s\n" % (count, kind))
        for failure in self.failures:
            out.write("FAIL: %s\n" % failure)
        return not self.failures
