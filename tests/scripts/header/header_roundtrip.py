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

A Windows case builds with makensis.exe under Wine (the folder in the
environment variable NSISWIN holds NSIS/makensis.exe; without it the case
is skipped, exit code 77) and PROGRAM is kalvoren.exe; its REG files lie in
a folder whose name the code page lacks.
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
SKIPPED = 77
LINUX, WINDOWS = "linux", "windows"
# Folders of the REG files: blanks, and letters outside the code page.
PLAIN_FOLDER, NAMED_FOLDER = "data files", "Данные Тест"
CASES = {
    # name: (source, Unicode installer, program found by, REG file changed and
    #        built again, folder of the REG files, makensis)
    "regfile-unicode": ("regfile", True, "define", True, PLAIN_FOLDER, LINUX),
    "regfile-ansi": ("regfile", False, "path", False, NAMED_FOLDER, LINUX),
    "key-unicode": ("key", True, "path", False, PLAIN_FOLDER, LINUX),
    "key-ansi": ("key", False, "define", False, PLAIN_FOLDER, LINUX),
    "regfile-windows-unicode": ("regfile", True, "define", False, NAMED_FOLDER, WINDOWS),
    "regfile-windows-ansi": ("regfile", False, "define", False, NAMED_FOLDER, WINDOWS),
    "failures-windows": ("failures", True, "define", False, NAMED_FOLDER, WINDOWS),
}
SETUP_FOLDER = "setup folder"


def windows_path(path):
    """How a program under Wine names the Linux path `path`."""
    return "Z:" + path.replace("/", "\\")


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
        (self.kind, self.unicode, self.found_by, self.rebuild, self.data_folder,
         self.makensis) = CASES[name]
        self.program, self.header_dir, self.data_dir = program, header_dir, data_dir
        if self.makensis == WINDOWS:
            self.program, self.header_dir = windows_path(program), windows_path(header_dir)
        with open(os.path.join(base, "folders.json")) as f:
            self.folders = json.load(f)
        self.pristine = os.path.join(base, "pristine")
        self.work = os.path.join(base, "header-" + name)
        shutil.rmtree(self.work, ignore_errors=True)
        self.setup_dir = os.path.join(self.work, SETUP_FOLDER)
        os.makedirs(os.path.join(self.setup_dir, self.data_folder))
        self.failures = []

    def build(self, prefix, sources, options=""):
        """Compiles the setup script with the header; the conversion reads the
        Wine prefix `prefix` (its keys, its folders)."""
        # UTF-8 with a byte order mark, which makensis on Windows needs to
        # read the script's letters outside the code page.
        with open(os.path.join(self.setup_dir, "setup.nsi"), "w", encoding="utf-8-sig") as f:
            f.write(setup_script(self.unicode, self.program, self.found_by, self.header_dir,
                                 sources, options))
        if self.makensis == WINDOWS:
            return self.build_on_windows(prefix)
        # makensis reads the script's letters by the locale's encoding.
        env = dict(os.environ, WINEPREFIX=prefix, LC_ALL="C.UTF-8")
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

    def build_on_windows(self, prefix):
        code, output = self.windows_makensis(prefix)
        if code != 0:
            raise RuntimeError("makensis.exe refused the setup script:\n" + output)
        with open(os.path.join(self.setup_dir, "installer.exe"), "rb") as f:
            return f.read()

    def windows_makensis(self, prefix):
        """(exit code, output) of makensis.exe under Wine on setup.nsi, in a
        copy of `prefix`, where kalvoren.exe reads that machine's registry
        and folders."""
        makensis = windows_path(os.path.join(os.environ["NSISWIN"], "NSIS", "makensis.exe"))
        machine = wine.Machine(prefix, os.path.join(self.work, "makensis-prefix"))
        try:
            code, stdout, stderr = machine.run([makensis, "/V2", "/WX", "setup.nsi"],
                                               self.setup_dir, check=False)
        finally:
            machine.close()
        return code, stdout.decode("utf-8", errors="replace") + stderr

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
        shutil.copy(os.path.join(case.data_dir, name),
                    os.path.join(case.setup_dir, case.data_folder))
    sources = [case.data_folder + "\\" + name for name in names]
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
                    os.path.join(case.setup_dir, case.data_folder, "app.reg"))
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


def failures_case(case):
    """Builds that fail with makensis.exe: a missing source with a drive
    letter is named a path, not a key, and the build shows the program's
    message without its usage text; a program that ends with a Windows
    error status, as a crash does, is reported with that status."""
    crashing = os.path.join(case.setup_dir, "crashing.cmd")
    with open(crashing, "w", newline="\r\n") as f:
        f.write('@echo off\nif "%1"=="--version" (echo kalvoren 0.12& exit /b 0)\n'
                "exit /b -1073741819\n")
    rows = [
        ("missing source with a drive letter", case.program, "Z:\\nowhere\\app data.reg",
         ['Kalvoren could not convert "Z:\\nowhere\\app data.reg" (exit code 2)',
          '"Z:" is a drive, which names no registry key']),
        ("crash", windows_path(crashing), "app.reg",
         ['Kalvoren could not convert "app.reg" (status 0xC0000005)']),
    ]
    for what, program, source, expected in rows:
        with open(os.path.join(case.setup_dir, "setup.nsi"), "w", encoding="utf-8-sig") as f:
            f.write(setup_script(case.unicode, program, "define", case.header_dir, [source], ""))
        code, output = case.windows_makensis(case.pristine)
        if code == 0:
            case.failures.append(what + ": makensis.exe succeeded")
        for text in expected:
            if text not in output:
                case.failures.append("%s: %r not in the output:\n%s" % (what, text, output))
        if "Usage:" in output:
            case.failures.append(what + ": the usage text is in the output")


def main(argv):
    if len(argv) != 6 or argv[1] not in CASES:
        sys.stderr.write(__doc__)
        return 2
    if CASES[argv[1]][5] == WINDOWS and not os.environ.get("NSISWIN"):
        print("skipped: NSISWIN names no folder with NSIS/makensis.exe")
        return SKIPPED
    base, program, header_dir, data_dir = (os.path.abspath(a) for a in argv[2:6])
    case = Case(argv[1], base, program, header_dir, data_dir)
    {"regfile": regfile_case, "key": key_case, "failures": failures_case}[case.kind](case)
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
