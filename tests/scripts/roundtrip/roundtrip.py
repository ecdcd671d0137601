#!/usr/bin/env python3
"""Round trip of registry data against the registry editor, under Wine.

  roundtrip.py prefix WORK
      makes the pristine prefix WORK/pristine and notes the machine's folders.
  roundtrip.py regfile WORK PROGRAM FILE
      the editor imports FILE in one copy; in another, PROGRAM converts FILE,
      makensis builds a silent installer from the script and it runs. The
      keys the file names are exported from both and compared.
  roundtrip.py live WORK PROGRAM FILE
      the editor imports FILE in one copy, PROGRAM converts the key of FILE's
      first section from that live registry with -r, and the installer runs
      in a fresh copy; the trees under that key are compared.
  roundtrip.py regfile-utf8 ... / live-utf8 ...
      the same with -utf8 and a Unicode installer that includes the script
      without /CHARSET; every character must arrive exactly.

Only the differences the tool documents pass, each counted and printed.
"""

import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys

import compare
import wine
from regmodel import decode_reg_bytes, source_sections

OUTSIDE_ANSI_WARNING = "Characters outside the ANSI code page were written as ?"
INSTALLER = """Name "roundtrip"
OutFile "installer.exe"
SilentInstall silent
RequestExecutionLevel user
Section
!include /CHARSET=CP1252 "script.nsh"
SectionEnd
"""
UNICODE_INSTALLER = """Unicode true
Name "roundtrip"
OutFile "installer.exe"
SilentInstall silent
RequestExecutionLevel user
Section
!include "script.nsh"
SectionEnd
"""
# Set by the -utf8 commands: the option for the converter and the installer.
UTF8 = {"on": False}
ROOT = re.compile(r"^-?(HKEY_[A-Z_]+)\\", re.IGNORECASE)


def top_keys(sections):
    """The keys the sections name, without those below another of them."""
    keys = []
    for name, _ in sections:
        if ROOT.match(name):
            key = name.lstrip("-").rstrip("\\")
            if key.lower() not in (k.lower() for k in keys):
                keys.append(key)
    lowered = [k.lower() for k in keys]
    return [k for k in keys
            if not any(k.lower().startswith(other + "\\") for other in lowered)]


def build_and_install(machine, cwd, script_bytes):
    with open(os.path.join(cwd, "script.nsh"), "wb") as f:
        f.write(script_bytes)
    with open(os.path.join(cwd, "installer.nsi"), "w") as f:
        f.write(UNICODE_INSTALLER if UTF8["on"] else INSTALLER)
    made = subprocess.run(["makensis", "-V2", "-WX", "installer.nsi"], cwd=cwd,
                          capture_output=True, text=True, errors="replace", timeout=wine.TIMEOUT)
    if made.returncode != 0:
        raise RuntimeError("makensis refused the script:\n" + made.stdout + made.stderr)
    machine.run(["installer.exe"], cwd)


def convert(machine, program, args, cwd):
    """The script and messages of one run of the converter under Wine."""
    shutil.copy(program, os.path.join(cwd, "kalvoren.exe"))
    if UTF8["on"]:
        args = args + ["-utf8"]
    code, script, messages = machine.run(["kalvoren.exe"] + args, cwd, check=False)
    if UTF8["on"] and not script.startswith(b"\xef\xbb\xbf"):
        raise RuntimeError("a -utf8 script must begin with the UTF-8 byte order mark")
    if code != 0:
        raise RuntimeError("kalvoren exited %d:\n%s" % (code, messages))
    return script, messages


def finish(comparison, messages, work):
    if UTF8["on"]:
        if comparison.allowed[compare.OUTSIDE_ANSI]:
            comparison.failures.append("-utf8 lost %d character difference(s)"
                                       % comparison.allowed[compare.OUTSIDE_ANSI])
        if "ANSI code page" in messages:
            comparison.failures.append("-utf8 gave the code-page warning")
    elif comparison.allowed[compare.OUTSIDE_ANSI] and OUTSIDE_ANSI_WARNING not in messages:
        comparison.failures.append("characters were written as ? without the warning")
    ok = comparison.report(sys.stdout)
    if ok:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("work files kept in " + work)
    return 0 if ok else 1


def start_case(base, source):
    """The pristine prefix, the machine's folders, a fresh work folder with
    the source in it, and the source's text."""
    with open(os.path.join(base, "folders.json")) as f:
        folders = json.load(f)
    stem = os.path.splitext(os.path.basename(source))[0]
    work = os.path.join(base, os.path.basename(os.path.dirname(source)) + "-" + stem
                        + ("-utf8" if UTF8["on"] else ""))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(source, os.path.join(work, "source.reg"))
    with open(source, "rb") as f:
        text, unicode_file = decode_reg_bytes(f.read())
    return os.path.join(base, "pristine"), folders, work, text, unicode_file


def regfile_case(base, program, source):
    pristine, folders, work, text, unicode_file = start_case(base, source)
    sections = source_sections(text)
    keys = top_keys(sections)
    print("keys compared: " + ", ".join(keys))

    def editor_side():
        machine = wine.Machine(pristine, os.path.join(work, "editor-prefix"))
        try:
            machine.import_reg("source.reg", work)
            return machine.export(keys, work, "editor")
        finally:
            machine.close()

    def installer_side():
        machine = wine.Machine(pristine, os.path.join(work, "installer-prefix"))
        try:
            script, messages = convert(machine, program, ["source.reg"], work)
            build_and_install(machine, work, script)
            return machine.export(keys, work, "installer"), messages
        finally:
            machine.close()

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        theirs = pool.submit(editor_side)
        ours = pool.submit(installer_side)
        theirs_model, (ours_model, messages) = theirs.result(), ours.result()
    sys.stdout.write(messages)
    comparison = compare.Comparison(folders, empty_keys=[n for n, empty in sections if empty],
                                    exact_characters=UTF8["on"])
    comparison.compare(theirs_model, ours_model, ansi_file=not unicode_file)
    return finish(comparison, messages, work)


def live_case(base, program, source):
    pristine, folders, work, text, _ = start_case(base, source)
    key = source_sections(text)[0][0]
    print("key converted: " + key)
    source_machine = wine.Machine(pristine, os.path.join(work, "source-prefix"))
    try:
        source_machine.import_reg("source.reg", work)
        theirs_model = source_machine.export([key], work, "source")
        script, messages = convert(source_machine, program, [key, "-r"], work)
    finally:
        source_machine.close()
    machine = wine.Machine(pristine, os.path.join(work, "installer-prefix"))
    try:
        build_and_install(machine, work, script)
        ours_model = machine.export([key], work, "installer")
    finally:
        machine.close()
    sys.stdout.write(messages)
    paths = [k.path.lower() for k in theirs_model.values()]
    leaves = [k.path for k in theirs_model.values()
              if not k.values and not any(p.startswith(k.path.lower() + "\\") for p in paths)]
    skipped = [t for t in range(0, 12) if t not in (1, 2, 3, 4)]
    comparison = compare.Comparison(folders, empty_keys=leaves, skipped_types=skipped,
                                    exact_characters=UTF8["on"])
    comparison.compare(theirs_model, ours_model)
    return finish(comparison, messages, work)


def make_prefix(base):
    os.makedirs(base, exist_ok=True)
    pristine = os.path.join(base, "pristine")
    wine.make_pristine(pristine)
    folders = wine.machine_folders(pristine, base)
    with open(os.path.join(base, "folders.json"), "w") as f:
        json.dump(folders, f)
    print("pristine prefix ready; folders: " + ", ".join(folders))
    return 0


def main(argv):
    argv = argv[:2] + [os.path.abspath(a) for a in argv[2:5]] + argv[5:]
    if len(argv) == 3 and argv[1] == "prefix":
        return make_prefix(argv[2])
    if len(argv) == 5 and argv[1].endswith("-utf8"):
        UTF8["on"] = True
        argv[1] = argv[1][:-len("-utf8")]
    if len(argv) == 5 and argv[1] == "regfile":
        return regfile_case(argv[2], argv[3], argv[4])
    if len(argv) == 5 and argv[1] == "live":
        return live_case(argv[2], argv[3], argv[4])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
