"""The round trip of the install-time backup (option -backup).

A machine already holds values of every type where the REG file writes
(QWORD, multi-string, expandable string, binary of over 3,072 bytes, a
string of over 1,023 characters, an empty value, the default value), values
and a key tree the file deletes, and keys with other data. The installer
built from the script must leave the file's keys as the registry editor's
import of the file into that machine does; the uninstaller built from the
uninstall file must then leave the exported roots byte for byte as they
were before the install, with no backup left behind.

    backup.py WORK PROGRAM CASE

PROGRAM is kalvoren (native, or kalvoren.exe run under Wine). CASE is one of
CASES: the mode (ANSI or Unicode installer, -64 in a 64-bit machine, -shctx
in both shell contexts, -diff, a live key) and the sequence (install twice,
uninstall twice, a value another program writes between install and
uninstall).
"""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine  # noqa: E402

TEST = "Software\\KalvorenBackupTest"
BACKUP = "Software\\Kalvoren"


def utf16(lines):
    return ("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-16-le")


def hexs(data):
    return ",".join("%02x" % b for b in data)


def seed_lines(root):
    r = root + "\\" + TEST
    return ["[%s\\Kept]" % r, '@="own default"', '"String"="machine\'s own"',
            '"Expand"=hex(2):' + hexs("%PATH%;own\0".encode("utf-16-le")),
            '"Multi"=hex(7):' + hexs("one\0two\0\0".encode("utf-16-le")),
            '"Qword"=hex(b):' + hexs(bytes(range(1, 9))),
            '"Dword"=dword:0000beef',
            '"Binary"=hex:' + hexs(bytes((i * 7) & 255 for i in range(3100))),
            '"Long"="' + "own" * 400 + '"',
            '"Empty"=""',
            '"Gone"="deleted by the install"',
            '"Other"="untouched"', "",
            "[%s\\Doomed]" % r, '"a"="1"', "",
            "[%s\\Doomed\\Sub]" % r, '"b"=hex(b):' + hexs(bytes(8)), "",
            "[%s\\Shared]" % r, '"Theirs"="x"', ""]


def source_lines(root):
    r = root + "\\" + TEST
    return ["[%s\\Kept]" % r, '@="installed default"', '"String"="installed"',
            '"Expand"=hex(2):' + hexs("%TEMP%\\x\0".encode("utf-16-le")),
            '"Multi"=hex(7):' + hexs("a\0\0".encode("utf-16-le")),
            '"Qword"=hex(b):' + hexs(bytes(8)),
            '"Dword"=dword:00000002', '"Binary"=hex:01,02',
            '"Long"="short"', '"Empty"="now full"', '"New"="new value"', '"Gone"=-', "",
            "[-%s\\Doomed]" % r, "",
            "[%s\\Shared]" % r, '"Mine"="installed"', "",
            "[%s\\Fresh\\Deep]" % r, '"x"=dword:00000001', "",
            "[%s\\Doomed\\Again]" % r, '"y"="1"', ""]


HEADER = ["Windows Registry Editor Version 5.00", ""]
ROOTS = ["HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"]

INSTALLER = """%(unicode)s
Name "backup"
OutFile "installer.exe"
SilentInstall silent
SilentUnInstall silent
RequestExecutionLevel user
Section
%(context)s
!include %(charset)s"script.nsh"
WriteUninstaller "$EXEDIR\\uninstall.exe"
SectionEnd
Section "Uninstall"
%(context)s
!include %(charset)s"uninstall.nsh"
SectionEnd
"""

# name: (machine kind, options, Unicode installer, shell context, sequence)
CASES = {
    "ansi": (wine.WIN32, [], False, None, "once"),
    "unicode": (wine.WIN32, ["-utf8"], True, None, "once"),
    "twice": (wine.WIN32, [], False, None, "install-twice"),
    "uninstall-twice": (wine.WIN32, [], False, None, "uninstall-twice"),
    "intruder": (wine.WIN32, ["-utf8"], True, None, "intruder"),
    "view64": (wine.WIN64, ["-64"], False, None, "once"),
    "view64-on-32": (wine.WIN32, ["-64"], True, None, "once"),
    "shctx-user": (wine.WIN32, ["-shctx"], True, "current", "once"),
    "shctx-all": (wine.WIN32, ["-shctx"], False, "all", "once"),
    "diff": (wine.WIN32, ["-diff", "before.reg"], True, None, "once"),
    "live": (wine.WIN32, ["-r"], False, None, "once"),
    "header": (wine.WIN32, [], True, None, "once"),
}

HEADER_INSTALLER = """Unicode true
!define KALVOREN "%(program)s"
!include "%(header)s"
Name "backup"
OutFile "installer.exe"
SilentInstall silent
SilentUnInstall silent
RequestExecutionLevel user
Section
!insertmacro KalvorenImport "source.reg" "-backup KalvorenTest"
WriteUninstaller "$EXEDIR\\uninstall.exe"
SectionEnd
Section "Uninstall"
!insertmacro KalvorenImport "source.reg" "-backup KalvorenTest"
SectionEnd
"""
HEADER_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "nsis",
                           "Kalvoren.nsh")


def exported(machine, work, tag, keys):
    """The bytes of the registry editor's export of each key ("" when it is
    missing)."""
    out = {}
    for index, key in enumerate(keys):
        name = "%s-%d.reg" % (tag, index)
        path = os.path.join(work, name)
        if os.path.exists(path):
            os.remove(path)
        machine.run(["regedit", "/e", name, key], work, check=False, loader=machine.editor_loader)
        out[key] = open(path, "rb").read() if os.path.exists(path) else b""
    return out


def write(work, name, data):
    with open(os.path.join(work, name), "wb") as f:
        f.write(data)


def main(argv):
    work, program, case = argv[1], argv[2], argv[3]
    arch, options, unicode_installer, context, sequence = CASES[case]
    work = os.path.join(os.path.abspath(work), case)
    os.makedirs(work, exist_ok=True)
    pristine = os.path.join(work, "pristine")
    wine.make_pristine(pristine, arch)

    test_keys = [root + "\\" + TEST for root in ROOTS]
    # The whole of each root's Software: the backup lives there too.
    compared = [root + "\\Software" for root in ROOTS]
    seed = HEADER + sum((seed_lines(root) for root in ROOTS), [])
    source = HEADER + sum((source_lines(root) for root in ROOTS), [])
    write(work, "seed.reg", utf16(seed))
    write(work, "source.reg", utf16(source))
    intruder = HEADER + ["[%s\\%s\\Fresh\\Deep]" % (ROOTS[0], TEST), '"Intruder"="theirs"', ""]
    write(work, "intruder.reg", utf16(intruder))

    failures = []
    # What the editor's import of the file makes of the seeded machine.
    editor = wine.Machine(pristine, os.path.join(work, "editor"), arch)
    try:
        editor.import_reg("seed.reg", work)
        editor.import_reg("source.reg", work)
        imported = exported(editor, work, "imported", test_keys)
        if case == "live":
            # The source of a live conversion: the editor's machine's keys.
            shutil.copy(program, os.path.join(work, os.path.basename(program)))
    finally:
        editor.close()

    machine = wine.Machine(pristine, os.path.join(work, "machine"), arch)
    try:
        machine.import_reg("seed.reg", work)
        if case == "diff":
            # BEFORE is the seeded state: the diff writes only the changes.
            shutil.copy(os.path.join(work, "seed.reg"), os.path.join(work, "before.reg"))
        before = exported(machine, work, "before", compared)

        args = ["source.reg"] + options
        if case == "diff":
            # AFTER is the state the editor's import gives: the diff turns
            # BEFORE into it.
            texts = [imported[key].decode("utf-16-le").lstrip("\ufeff") for key in test_keys]
            bodies = [text.split("\r\n", 1)[1] for text in texts]
            write(work, "after.reg", ("\ufeff" + HEADER[0] + "\r\n" + "".join(bodies))
                  .encode("utf-16-le"))
            args = ["after.reg"] + options
        if case == "live":
            # A key of a machine holding the file's data, converted there.
            maker = wine.Machine(pristine, os.path.join(work, "maker"), arch)
            try:
                maker.import_reg("source.reg", work)
                script, uninstall = convert(maker, program, [test_keys[0]] + options, work)
                script2, uninstall2 = convert(maker, program, [test_keys[1]] + options, work)
            finally:
                maker.close()
            # Both keys in one installer: the second file's lines after the first.
            script = join_scripts(script, script2)
            uninstall = join_scripts(uninstall2, uninstall)
        elif case != "header":
            script, uninstall = convert(machine, program, args, work)
        if case == "header":
            # The header runs the native program while makensis builds.
            nsi = HEADER_INSTALLER % {"program": os.path.abspath(program),
                                      "header": os.path.abspath(HEADER_FILE)}
        else:
            write(work, "script.nsh", script)
            write(work, "uninstall.nsh", uninstall)
            nsi = INSTALLER % {
                "unicode": "Unicode true" if unicode_installer else "Unicode false",
                "context": "SetShellVarContext %s" % context if context else "",
                "charset": "" if "-utf8" in options else "/CHARSET=CP1252 "}
        write(work, "installer.nsi", nsi.encode())
        made = subprocess.run(["makensis", "-V2", "-WX", "installer.nsi"], cwd=work,
                              capture_output=True, text=True, errors="replace",
                              timeout=wine.TIMEOUT)
        if made.returncode != 0:
            raise RuntimeError("makensis refused the script:\n" + made.stdout + made.stderr)

        machine.run(["installer.exe"], work)
        if sequence == "install-twice":
            machine.run(["installer.exe"], work)
        installed = exported(machine, work, "installed", test_keys)
        if case not in ("shctx-user", "shctx-all", "live"):
            # With SHCTX the keys land in one hive; a live key's source
            # machine did not hold the seeds: both compared after uninstall.
            for key in test_keys:
                if installed[key] != imported[key]:
                    failures.append("after installing, %s differs from the editor's import" % key)
        uninstaller = ["uninstall.exe", "_?=Z:" + work.replace("/", "\\")]
        if sequence == "intruder":
            machine.import_reg("intruder.reg", work)
        machine.run(uninstaller, work)
        after = exported(machine, work, "after", compared)
        expected = before
        if sequence == "intruder":
            reference = wine.Machine(pristine, os.path.join(work, "reference"), arch)
            try:
                reference.import_reg("seed.reg", work)
                reference.import_reg("intruder.reg", work)
                expected = exported(reference, work, "expected", compared)
            finally:
                reference.close()
        for key in compared:
            if after[key] != expected[key]:
                failures.append("after uninstalling, the export of %s differs from the one "
                                "before (compare %s/before-*.reg and after-*.reg)" % (key, work))
        backup_left = exported(machine, work, "backup", [r + "\\" + BACKUP for r in ROOTS])
        if any(backup_left.values()):
            failures.append("the backup is left behind")
        if sequence == "uninstall-twice":
            # No backup any more: the uninstall file acts as it does without
            # one, without error, and deletes no value the script does not write.
            machine.run(uninstaller, work)
            again = exported(machine, work, "again", test_keys)
            for key in test_keys:
                text = again[key].decode("utf-16-le", errors="replace")
                for kept in ('"Other"="untouched"', '"Theirs"="x"', '"a"="1"'):
                    if kept not in text:
                        failures.append("the second uninstall deleted %s in %s" % (kept, key))
    finally:
        machine.close()
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("backup round trip %s: installed as imported, uninstalled byte for byte" % case)
    shutil.rmtree(pristine, ignore_errors=True)
    return 0


def convert(machine, program, args, work):
    """(script, uninstall file) of one run of the converter; kalvoren.exe runs
    under Wine in `machine`, the native program reads its files."""
    full = args + ["-o", "out.nsh", "-un", "out-un.nsh", "-backup", "Kalvoren Test"]
    if program.endswith(".exe"):
        shutil.copy(program, os.path.join(work, "kalvoren.exe"))
        code, _, messages = machine.run(["kalvoren.exe"] + full, work, check=False)
    else:
        machine.settle()
        env = dict(os.environ, WINEPREFIX=machine.path)
        done = subprocess.run([program] + full, cwd=work, env=env, capture_output=True,
                              text=True, errors="replace")
        code, messages = done.returncode, done.stderr
    if code != 0:
        raise RuntimeError("kalvoren exited %d:\n%s" % (code, messages))
    with open(os.path.join(work, "out.nsh"), "rb") as f, \
            open(os.path.join(work, "out-un.nsh"), "rb") as g:
        return f.read(), g.read()


def join_scripts(first, second):
    """Two scripts in one file, each in its own !include-free block."""
    return first + b"\r\n" + second.replace(b"\xef\xbb\xbf", b"", 1)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
