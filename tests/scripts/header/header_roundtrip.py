#!/usr/bin/env python3
"""Round trips of installers built with nsis/Kalvoren.nsh, under Wine.

  header_roundtrip.py CASE BASE PROGRAM HEADER_DIR DATA_DIR

BASE holds the pristine 32-bit prefix and its folders (roundtrip.py prefix
BASE). PROGRAM is the native kalvoren that makensis on Linux runs; the
header is found through !addincludedir HEADER_DIR, the program through
!define KALVOREN or the PATH, as CASES says.

A REG-file case: a setup script in a folder with blanks names the REG files
by relative paths with backslashes and blanks, each in a section of its own,
and both again in the Uninstall section. The registry editor imports the
files in one copy of the prefix, the installer runs in another; the keys
are compared as in the round trip of tests/scripts/roundtrip. The uninstall
half (uninstall.py) runs the same installer and its uninstaller over the
machine's own data. With `rebuild`, the REG file is then changed and the
installer built again: the new installer must install the new data.

A key case: the editor imports the REG file into a source prefix, the
header converts its key (with blanks, and -r) from that prefix's files
while makensis runs, and the installer runs in a fresh copy.
"""

import concurrent.futures
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "roundtrip"))

import compare  # noqa: E402
import uninstall  # noqa: E402
import wine  # noqa: E402
from regmodel import decode_reg_bytes, source_sections  # noqa: E402
from roundtrip import top_keys  # noqa: E402

KEY = "HKEY_CURRENT_USER\\Software\\Kalvoren Header"
CASES = {
    # name: (source, Unicode installer, program found by, REG file changed and built again)
    "regfile-unicode": ("regfile", True, "define", True),
    "regfile-ansi": ("regfile", False, "path", False),
    "key-unicode": ("key", True, "path", False),
    "key-ansi": ("key", False, "define", False),
}
SETUP_FOLDER = "setup folder"
DATA_FOLDER = "data files"


def setup_script(unicode, program, found_by, include_dir, sources, options):
    lines = ["Unicode %s" % ("true" if unicode else "false"), 'Name "header round trip"',
             'OutFile "installer.exe"', "SilentInstall silent", "SilentUnInstall silent",
             "RequestExecutionLevel user", '!addincludedir "%s"' % include_dir]
    if found_by == "define":
        lines.append('!define KALVOREN "%s"' % program)
    lines.append("!include Kalvoren.nsh")
    for index, source in enumerate(sources):
        lines += ['Section "Part %d"' % index,
                  '!insertmacro KalvorenImport "%s" "%s"' % (source, options)]
        if index == 0:
            lines.append('WriteUninstaller "$EXEDIR\\uninstall.exe"')
        lines.append("SectionEnd")
    lines.append('Section "Uninstall"')
    lines += ['!insertmacro KalvorenImport "%s" "%s"' % (s, options) for s in sources]
    lines += ["SectionEnd", ""]
    return "\n".join(lines)


class Case:
    def __init__(self, name, base, program, header_dir, data_dir):
        self.kind, self.unicode, self.found_by, self.rebuild = CASES[name]
        self.program, self.header_dir, self.data_dir = program, header_dir, data_dir
        with open(os.path.join(base, "folders.json")) as f:
            self.folders = json.load(f)
        self.pristine = os.path.join(base, "pristine")
        self.work = os.path.join(base, "header-" + name)
        shutil.rmtree(self.work, ignore_errors=True)
        self.setup_dir = os.path.join(self.work, SETUP_FOLDER)
        os.makedirs(os.path.join(self.setup_dir, DATA_FOLDER))
        self.failures = []

    def build(self, prefix, sources, options=""):
        """Compiles the setup script with the header; the conversion reads the
        Wine prefix `prefix` (its keys, its folders)."""
        with open(os.path.join(self.setup_dir, "setup.nsi"), "w") as f:
            f.write(setup_script(self.unicode, self.program, self.found_by, self.header_dir,
                                 sources, options))
        env = dict(os.environ, WINEPREFIX=prefix)
        if self.found_by == "path":
            env["PATH"] = os.path.dirname(self.program) + os.pathsep + env["PATH"]
        # Started from the folder above, so that makensis changes into the
        # script's folder as it does for a script named by a path.
        made = subprocess.run(["makensis", "-V2", "-WX", os.path.join(SETUP_FOLDER, "setup.nsi")],
                              cwd=self.work, env=env, capture_output=True, text=True,
                              errors="replace", timeout=wine.TIMEOUT)
        if made.returncode != 0:
            raise RuntimeError("makensis refused the setup script:\n" + made.stdout + made.stderr)
        with open(os.path.join(self.setup_dir, "installer.exe"), "rb") as f:
            return f.read()

    def machine(self, name):
        return wine.Machine(self.pristine, os.path.join(self.work, name + "-prefix"))

    def install(self, installer, name, keys):
        """The model of `keys` after the installer ran in a fresh machine."""
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        with open(os.path.join(folder, "installer.exe"), "wb") as f:
            f.write(installer)
        machine = self.machine(name)
        try:
            machine.run(["installer.exe"], folder)
            return machine.export(keys, folder, "installer")
        finally:
            machine.close()

    def imported(self, names, tag, keys):
        """The model of `keys` after the editor imported the REG files."""
        folder = os.path.join(self.work, tag)
        os.makedirs(folder)
        machine = self.machine(tag)
        try:
            for name in names:
                shutil.copy(os.path.join(self.data_dir, name), folder)
                machine.import_reg(name, folder)
            return machine.export(keys, folder, tag)
        finally:
            machine.close()

    def uninstall_half(self, installer, keys, named, deleted=()):
        folder = os.path.join(self.work, "uninstall")
        os.makedirs(folder)
        machine = self.machine("uninstall")

        def run_installer(machine, cwd, _script, _nsi):
            with open(os.path.join(cwd, "installer.exe"), "wb") as f:
                f.write(installer)
            machine.run(["installer.exe"], cwd)

        try:
            self.failures += uninstall.round_trip(machine, folder, keys,
                                                  uninstall.seed_keys(named, list(deleted)),
                                                  b"", b"", run_installer)
        finally:
            machine.close()

    def compared(self, theirs, ours, what):
        comparison = compare.Comparison(self.folders, exact_characters=self.unicode)
        comparison.compare(theirs, ours)
        print("%s:" % what)
        comparison.report(sys.stdout)
        self.failures += ["%s: %s" % (what, f) for f in comparison.failures]


def sections_of(data_dir, names):
    sections = []
    for name in names:
        with open(os.path.join(data_dir, name), "rb") as f:
            sections += source_sections(decode_reg_bytes(f.read())[0])
    return sections


def regfile_case(case):
    names = ["app.reg", "more.reg"]
    for name in names:
        shutil.copy(os.path.join(case.data_dir, name), os.path.join(case.setup_dir, DATA_FOLDER))
    sources = [DATA_FOLDER + "\\" + name for name in names]
    sections = sections_of(case.data_dir, names)
    keys = top_keys(sections)
    named = [n.rstrip("\\") for n, _ in sections if not n.startswith("-")]
    print("keys compared: " + ", ".join(keys))
    # The folders the program substitutes are the machine's: it reads them
    # from the pristine prefix, of which every machine is a copy.
    installer = case.build(case.pristine, sources)
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        theirs = pool.submit(case.imported, names, "editor", keys)
        ours = pool.submit(case.install, installer, "installer", keys)
        undo = pool.submit(case.uninstall_half, installer, keys, named)
        case.compared(theirs.result(), ours.result(), "first build")
        undo.result()
    if case.rebuild:
        # The REG file is the source of truth: a changed file, built again,
        # installs the new data.
        shutil.copy(os.path.join(case.data_dir, "app-changed.reg"),
                    os.path.join(case.setup_dir, DATA_FOLDER, "app.reg"))
        installer = case.build(case.pristine, sources)
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            theirs = pool.submit(case.imported, ["app-changed.reg", "more.reg"], "editor-changed",
                                 keys)
            ours = pool.submit(case.install, installer, "installer-changed", keys)
            case.compared(theirs.result(), ours.result(), "built again after a change")


def key_case(case):
    source = case.machine("source")
    folder = os.path.join(case.work, "source")
    os.makedirs(folder)
    try:
        shutil.copy(os.path.join(case.data_dir, "app.reg"), folder)
        source.import_reg("app.reg", folder)
        theirs = source.export([KEY], folder, "source")
        source.settle()  # the native program reads the prefix's files
        installer = case.build(source.path, [KEY], "-r")
    finally:
        source.close()
    print("key converted: " + KEY)
    paths = [k.path.lower() for k in theirs.values()]
    leaves = [k.path for k in theirs.values()
              if not k.values and not any(p.startswith(k.path.lower() + "\\") for p in paths)]
    named = [k.path for k in theirs.values() if k.values] + leaves
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        ours = pool.submit(case.install, installer, "installer", [KEY])
        undo = pool.submit(case.uninstall_half, installer, [KEY], named)
        case.compared(theirs, ours.result(), "key")
        undo.result()


def main(argv):
    if len(argv) != 6 or argv[1] not in CASES:
        sys.stderr.write(__doc__)
        return 2
    base, program, header_dir, data_dir = (os.path.abspath(a) for a in argv[2:6])
    case = Case(argv[1], base, program, header_dir, data_dir)
    (regfile_case if case.kind == "regfile" else key_case)(case)
    for failure in case.failures:
        print("FAIL: " + failure)
    if case.failures:
        print("work files kept in " + case.work)
        return 1
    shutil.rmtree(case.work, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
