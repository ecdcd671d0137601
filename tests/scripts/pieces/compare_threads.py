#!/usr/bin/env python3
"""Converts large REG files with one thread and with four and compares every
output byte: the script, the uninstall file, standard error and the exit
status, with each option that changes what a piece writes and their
combinations (the view frame, the shell context, warnings copied into the
script, the key filter, folder maps, the uninstall file). The files are made from
every example and test fixture, repeated to a few megabytes (many pieces),
as ANSI, UTF-16 and UTF-8 files; generated exports are added when given.

Usage: compare_threads.py WORK PROGRAM [RUNNER...] -- FOLDER... [-- EXPORT...]
"""
import os
import shutil
import subprocess
import sys

SIZE = 3 * 1000 * 1000
# Keys that the fixtures and the generated exports hold: the filter leaves
# out a whole tree, and only the keys below another.
FILTER = ["-x", r"HKEY_CURRENT_USER\Software\KalvorenRT", "-x", r"HKEY_CLASSES_ROOT\CLSID\*"]
FOLDER_MAP = ["-map", r"C:\Program Files\App=$INSTDIR"]
UNINSTALL = ["-un", "u.nsh"]
OPTION_SETS = [
    [], ["-utf8"], ["-noplugin"], UNINSTALL, ["-utf8"] + UNINSTALL,
    ["-64"], ["-shctx"], ["-w"], FILTER, FOLDER_MAP,
    ["-64", "-shctx"] + UNINSTALL,
    ["-64", "-w", "-noplugin"],
    ["-shctx", "-w", "-utf8"] + UNINSTALL,
    ["-64", "-shctx", "-w"] + FILTER + FOLDER_MAP + UNINSTALL,
]


def fixtures(folders):
    for folder in folders:
        for root, _, names in sorted(os.walk(folder)):
            for name in sorted(names):
                if name.endswith(".reg"):
                    with open(os.path.join(root, name), "rb") as f:
                        yield f.read()


def large_files(folders):
    # The 8-bit files end to end, each with its own header line; a header
    # inside a key is a line the reader skips, as any stray line.
    eight_bit = b"".join(data for data in fixtures(folders)
                         if not data.startswith((b"\xff\xfe", b"\xef\xbb\xbf")))
    ansi = (eight_bit * (SIZE // len(eight_bit) + 1))[:SIZE]
    # Ends at a line end, so that only the fixtures' own last lines are cut.
    ansi = ansi[:ansi.rfind(b"\n") + 1]
    text = ansi.decode("cp1252", errors="replace")
    # Keys that cross pieces: roots inside and outside the 64-bit view's
    # frame in turn, and paths named under HKEY_CURRENT_USER many keys
    # after HKEY_LOCAL_MACHINE named them (the shell context merges them).
    crossing = [b"REGEDIT4\r\n"]
    size = 0
    i = 0
    while size < SIZE:
        lines = (b"\r\n[HKEY_LOCAL_MACHINE\\Software\\Crossing\\K%d]\r\n\"v\"=\"%d\"\r\n"
                 b"\r\n[HKEY_USERS\\.DEFAULT\\Crossing\\K%d]\r\n@=dword:%08x\r\n"
                 % (i, i, i, i))
        if i % 3 == 0:
            lines += b"\r\n[HKEY_CURRENT_USER\\software\\crossing\\k%d]\r\n" % (i // 2)
        crossing.append(lines)
        size += len(lines)
        i += 1
    return {
        "crossing.reg": b"".join(crossing),
        "ansi.reg": ansi,
        "utf16.reg": b"\xff\xfe" + text.encode("utf-16-le"),
        "utf8.reg": b"\xef\xbb\xbf" + text.encode("utf-8"),
    }


def run(runner, program, arguments):
    for name in ("s.nsh", "u.nsh"):
        if os.path.exists(name):
            os.remove(name)
    done = subprocess.run(runner + [program] + arguments, capture_output=True)
    outputs = [done.returncode, done.stdout, done.stderr]
    for name in ("s.nsh", "u.nsh"):
        if os.path.exists(name):
            with open(name, "rb") as f:
                outputs.append(f.read())
        else:
            outputs.append(None)
    return outputs


def main(argv):
    work, program = argv[1], os.path.abspath(argv[2])
    rest = argv[3:]
    split = rest.index("--")
    runner, rest = rest[:split], rest[split + 1:]
    folders, exports = rest, []
    if "--" in rest:
        split = rest.index("--")
        folders, exports = rest[:split], rest[split + 1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chdir(work)
    inputs = large_files(folders)
    for export in exports:
        shutil.copy(export, os.path.basename(export))
        inputs[os.path.basename(export)] = None
    failures = 0
    for name, data in inputs.items():
        if data is not None:
            with open(name, "wb") as f:
                f.write(data)
        for options in OPTION_SETS:
            arguments = [name, "-o", "s.nsh"] + options
            one = run(runner, program, arguments + ["-j", "1"])
            four = run(runner, program, arguments + ["-j", "4"])
            labels = ["exit status", "standard output", "standard error", "script",
                      "uninstall file"]
            for label, a, b in zip(labels, one, four):
                if a != b:
                    failures += 1
                    print("FAIL: %s %s: the %s differs with four threads"
                          % (name, " ".join(options), label))
            if one[0] != 0:
                failures += 1
                print("FAIL: %s %s: exit status %d\n%s" % (name, " ".join(options), one[0],
                                                          one[2].decode(errors="replace")))
        os.remove(name)
    print("%d inputs, %d option sets: %s" % (len(inputs), len(OPTION_SETS),
                                             "FAILED" if failures else "the same"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
