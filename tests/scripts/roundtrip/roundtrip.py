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
  roundtrip.py row WORK PROGRAM NAME ENCODING
      the regfile case for the row NAME of reading_rows.py, written as a REG
      file in ENCODING (ansi, utf16 or utf8).
  roundtrip.py regfile-utf8 ... / live-utf8 ... / row-utf8 ...
      the same with -utf8 and a Unicode installer that includes the script
      without /CHARSET; every character must arrive exactly.
  roundtrip.py regfile-ansi ... / live-ansi ...
      the same script as regfile and live (makensis's default is a Unicode
      installer) in an ANSI installer ("Unicode false").

  roundtrip.py prefix64 WORK
  roundtrip.py regfile64 WORK PROGRAM FILE
      the same in a 64-bit prefix: the 64-bit editor imports and exports, so
      both registry views are compared, and PROGRAM converts with -64.
  roundtrip.py regfile64on32 WORK PROGRAM FILE
      PROGRAM converts with -64 in the 32-bit prefix: every key must land in
      the only view there is, with its literal path, as the 32-bit editor
      imports the same file.
  roundtrip.py regfile-shctx-current ... / regfile-shctx-all ...
  roundtrip.py regfile64-shctx-... / regfile64on32-shctx-... / live-shctx-...
      PROGRAM converts with -shctx (and -64 where named), the installer runs
      with SetShellVarContext current or all, and the editor imports the file
      with its user's, machine's and classes keys moved to HKEY_CURRENT_USER
      resp. HKEY_LOCAL_MACHINE (classes below Software\\Classes).
  roundtrip.py capture WORK PROGRAM NATIVE PAIR
      the folder PAIR holds before.reg, after.reg and the options of the
      conversion, one a line (options): see capture.py.
  roundtrip.py live64 WORK PROGRAM NATIVE FILE
      the 64-bit editor imports FILE; each key FILE names is converted with
      -r -64 by PROGRAM under Wine and by the NATIVE program reading the
      prefix's files, which must write the same bytes; the scripts together
      are installed into a fresh 64-bit prefix and the trees compared.

Each REG file case and each 32-bit live case also runs the uninstall half
(uninstall.py) in a copy of its own, with the same options and context:
the script and the -un file of the same conversion are installed and
uninstalled over data of the machine's own, which must be all that is left.

Only the differences the tool documents pass, each counted and printed.
"""

import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys

import capture
import compare
import reading_rows
import uninstall
import wine
import winefile
from regmodel import (UTF8_MARK, decode_reg_bytes, rewrite_key, rewrite_roots, source_sections,
                      text_to_ansi)

OUTSIDE_ANSI_WARNING = "Characters outside the ANSI code page were written as ?"
# The warnings of values the script could not install as the editor does.
LOSS_WARNINGS = ("written as REG_BINARY with the data's bytes, since NSIS cannot write",
                 "an installer of a standard NSIS build writes only the first",
                 "makensis of a standard NSIS build refuses more than")
INSTALLER = """Name "roundtrip"
OutFile "installer.exe"
SilentInstall silent
RequestExecutionLevel user
Section
!include /CHARSET=CP1252 "script.nsh"
SectionEnd
"""
# Set by the -utf8 commands: the option for the converter and the installer;
# by the -ansi commands: an ANSI installer.
UTF8 = {"on": False}
ANSI = {"on": False}
# Set by the -shctx commands: the installer's shell context and the root the
# editor's file names instead of the user's, machine's and classes roots.
CONTEXT = {"name": None, "hive": None}
CONTEXT_HIVES = {"current": "HKEY_CURRENT_USER", "all": "HKEY_LOCAL_MACHINE"}
ROOT = re.compile(r"^-?(HKEY_[A-Z_]+)\\", re.IGNORECASE)


def top_keys(sections):
    """The keys the sections name, without those below another of them."""
    keys = []
    for name, _ in sections:
        if ROOT.match(name):
            # As the editor opens the key: a run of backslashes is one.
            key = re.sub(r"\\+", r"\\", name.lstrip("-")).rstrip("\\")
            if key.lower() not in (k.lower() for k in keys):
                keys.append(key)
    lowered = [k.lower() for k in keys]
    return [k for k in keys
            if not any(k.lower().startswith(other + "\\") for other in lowered)]


def installer_source(nsi):
    """With -utf8, a Unicode installer that includes the scripts as they are,
    without a charset; with -ansi, an ANSI installer; with -shctx, each section (the uninstaller's too)
    first sets the shell context."""
    if CONTEXT["name"]:
        line = "SetShellVarContext %s\n" % CONTEXT["name"]
        nsi = nsi.replace("Section\n", "Section\n" + line)
        nsi = nsi.replace('Section "Uninstall"\n', 'Section "Uninstall"\n' + line)
    if ANSI["on"]:
        return "Unicode false\n" + nsi
    if not UTF8["on"]:
        return nsi
    return "Unicode true\n" + nsi.replace("!include /CHARSET=CP1252 ", "!include ")


def build_and_install(machine, cwd, script_bytes, nsi=INSTALLER):
    with open(os.path.join(cwd, "script.nsh"), "wb") as f:
        f.write(script_bytes)
    with open(os.path.join(cwd, "installer.nsi"), "w") as f:
        f.write(installer_source(nsi))
    made = subprocess.run(["makensis", "-V2", "-WX", "installer.nsi"], cwd=cwd,
                          capture_output=True, text=True, errors="replace", timeout=wine.TIMEOUT)
    if made.returncode != 0:
        raise RuntimeError("makensis refused the script:\n" + made.stdout + made.stderr)
    machine.run(["installer.exe"], cwd)


def stored(machine, keys):
    """The values below `keys` as the machine's registry files hold them, once
    its Wine server has ended and written them."""
    machine.settle()
    return winefile.stored_values(machine.path, keys)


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


def uninstall_side(pristine, work, keys, seeds, script, uninstall_bytes):
    """The failures of the uninstall half, in a machine and folder of its own."""
    machine = wine.Machine(pristine, os.path.join(work, "uninstall-prefix"))
    try:
        return uninstall.round_trip(machine, work, keys, seeds, script, uninstall_bytes,
                                    build_and_install)
    finally:
        machine.close()


def convert_with_uninstall(machine, program, args, cwd):
    """The script, the uninstall file and the messages of one run."""
    script, messages = convert(machine, program, args + ["-un", "uninstall.nsh"], cwd)
    with open(os.path.join(cwd, "uninstall.nsh"), "rb") as f:
        return script, f.read(), messages


def finish(comparison, messages, work):
    if UTF8["on"]:
        if comparison.allowed[compare.OUTSIDE_ANSI]:
            comparison.failures.append("-utf8 lost %d character difference(s)"
                                       % comparison.allowed[compare.OUTSIDE_ANSI])
        if "ANSI code page" in messages:
            comparison.failures.append("-utf8 gave the code-page warning")
    elif comparison.allowed[compare.OUTSIDE_ANSI] and OUTSIDE_ANSI_WARNING not in messages:
        comparison.failures.append("characters were written as ? without the warning")
    for warning in LOSS_WARNINGS:
        if warning in messages:
            comparison.failures.append("a value was not installed as the editor does: " + warning)
    ok = comparison.report(sys.stdout)
    if ok:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("work files kept in " + work)
    return 0 if ok else 1


def start_case(base, source, tag=""):
    """The pristine prefix, the machine's folders, a fresh work folder with
    the source in it, and the source's text."""
    with open(os.path.join(base, "folders.json")) as f:
        folders = json.load(f)
    stem = os.path.splitext(os.path.basename(source))[0]
    work = os.path.join(base, os.path.basename(os.path.dirname(source)) + "-" + stem
                        + tag + ("-utf8" if UTF8["on"] else "") + ("-ansi" if ANSI["on"] else ""))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(source, os.path.join(work, "source.reg"))
    with open(source, "rb") as f:
        text, unicode_file = decode_reg_bytes(f.read())
    return os.path.join(base, "pristine"), folders, work, text, unicode_file


def judged_text(text):
    """The text the editor's import must match: the file itself, or with
    -shctx the file with its roots moved to the context's hive."""
    return rewrite_roots(text, CONTEXT["hive"]) if CONTEXT["hive"] else text


def regfile_case(base, program, source, arch=wine.WIN32, options=(), tag=""):
    pristine, folders, work, text, unicode_file = start_case(base, source, tag)
    judged = judged_text(text)
    sections = source_sections(judged)
    keys = top_keys(sections)
    print("keys compared: " + ", ".join(keys))
    options = list(options)

    # Wine's registry editor imports nothing from a UTF-8 file: it is given
    # the same text as UTF-16, which it reads by the same rules. A file with
    # moved roots keeps its encoding.
    editor_source = "source.reg"
    with open(source, "rb") as f:
        utf8_file = f.read(3) == UTF8_MARK
    if utf8_file or judged != text:
        editor_source = "source-editor.reg"
        with open(os.path.join(work, editor_source), "wb") as out:
            if unicode_file:
                out.write(b"\xff\xfe" + judged.encode("utf-16-le", errors="surrogatepass"))
            else:
                out.write(text_to_ansi(judged))

    def editor_side():
        machine = wine.Machine(pristine, os.path.join(work, "editor-prefix"), arch)
        try:
            machine.import_reg(editor_source, work)
            return machine.export(keys, work, "editor"), stored(machine, keys)
        finally:
            machine.close()

    def installer_side():
        machine = wine.Machine(pristine, os.path.join(work, "installer-prefix"), arch)
        try:
            script, messages = convert(machine, program, ["source.reg"] + options, work)
            build_and_install(machine, work, script)
            return machine.export(keys, work, "installer"), messages, stored(machine, keys)
        finally:
            machine.close()

    named = [n.rstrip("\\") for n, _ in sections if ROOT.match(n) and not n.startswith("-")]
    deleted = [n[1:].rstrip("\\") for n, _ in sections if ROOT.match(n) and n.startswith("-")]
    undo_work = os.path.join(work, "uninstall")

    def undo_side():
        os.makedirs(undo_work)
        shutil.copy(source, os.path.join(undo_work, "source.reg"))
        machine = wine.Machine(pristine, os.path.join(undo_work, "prefix"), arch)
        try:
            script, uninstall_bytes, _ = convert_with_uninstall(machine, program,
                                                                ["source.reg"] + options,
                                                                undo_work)
            return uninstall.round_trip(machine, undo_work, keys,
                                        uninstall.seed_keys(named, deleted), script,
                                        uninstall_bytes, build_and_install)
        finally:
            machine.close()

    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        theirs = pool.submit(editor_side)
        ours = pool.submit(installer_side)
        undo = pool.submit(undo_side)
        (theirs_model, theirs_stored), (ours_model, messages, ours_stored) = (theirs.result(),
                                                                              ours.result())
        undo_failures = undo.result()
    sys.stdout.write(messages)
    comparison = compare.Comparison(folders, exact_characters=UTF8["on"])
    comparison.compare(theirs_model, ours_model, ansi_file=not unicode_file)
    comparison.compare_stored(theirs_stored, ours_stored)
    comparison.failures += undo_failures
    return finish(comparison, messages, work)


def live_case(base, program, source, options=(), tag=""):
    pristine, folders, work, text, unicode_file = start_case(base, source, tag)
    key = source_sections(text)[0][0]
    print("key converted: " + key)
    source_machine = wine.Machine(pristine, os.path.join(work, "source-prefix"))
    try:
        source_machine.import_reg("source.reg", work)
        theirs_model = source_machine.export([key], work, "source")
        theirs_stored = stored(source_machine, [key])
        script, uninstall_bytes, messages = convert_with_uninstall(
            source_machine, program, [key, "-r"] + list(options), work)
    finally:
        source_machine.close()
    if CONTEXT["hive"]:
        # The judge is the editor's import of the file with moved roots.
        key = rewrite_key(key, CONTEXT["hive"])
        with open(os.path.join(work, "source-editor.reg"), "wb") as out:
            judged = judged_text(text)
            out.write(b"\xff\xfe" + judged.encode("utf-16-le") if unicode_file
                      else text_to_ansi(judged))
        editor = wine.Machine(pristine, os.path.join(work, "editor-prefix"))
        try:
            editor.import_reg("source-editor.reg", work)
            theirs_model = editor.export([key], work, "editor")
            theirs_stored = stored(editor, [key])
        finally:
            editor.close()
    machine = wine.Machine(pristine, os.path.join(work, "installer-prefix"))
    try:
        build_and_install(machine, work, script)
        ours_model = machine.export([key], work, "installer")
        ours_stored = stored(machine, [key])
    finally:
        machine.close()
    sys.stdout.write(messages)
    paths = [k.path.lower() for k in theirs_model.values()]
    leaves = [k.path for k in theirs_model.values()
              if not k.values and not any(p.startswith(k.path.lower() + "\\") for p in paths)]
    comparison = compare.Comparison(folders, exact_characters=UTF8["on"])
    comparison.compare(theirs_model, ours_model)
    comparison.compare_stored(theirs_stored, ours_stored)
    # The keys the script writes into: those with values and the leaves.
    named = [k.path for k in theirs_model.values() if k.values] + leaves
    undo_work = os.path.join(work, "uninstall")
    os.makedirs(undo_work)
    comparison.failures += uninstall_side(pristine, undo_work, [key],
                                          uninstall.seed_keys(named, []), script,
                                          uninstall_bytes)
    return finish(comparison, messages, work)


def live64_case(base, program, native, source):
    if not os.path.exists(native):
        print("native program missing: build the native preset first (%s)" % native)
        return 0
    pristine, folders, work, text, _ = start_case(base, source)
    sections = source_sections(text)
    keys = top_keys(sections)
    print("keys converted: " + ", ".join(keys))
    failures = []
    scripts = []
    source_machine = wine.Machine(pristine, os.path.join(work, "source-prefix"), wine.WIN64)
    try:
        source_machine.import_reg("source.reg", work)
        theirs_model = source_machine.export(keys, work, "source")
        converted = [convert(source_machine, program, [key, "-r", "-64"], work) for key in keys]
        source_machine.settle()
        for key, (script, messages) in zip(keys, converted):
            ran = subprocess.run([native, key, "-r", "-64"], cwd=work,
                                 env=wine.wine_env(source_machine.path, wine.WIN64),
                                 capture_output=True, timeout=wine.TIMEOUT)
            if ran.returncode != 0 or ran.stdout != script or \
                    ran.stderr.decode("cp1252", errors="replace") != messages:
                failures.append("%s: the native program (exit %d) wrote other bytes than "
                                "kalvoren.exe under Wine:\n%s\n%s" % (
                                    key, ran.returncode, ran.stdout.decode("cp1252", "replace"),
                                    script.decode("cp1252", "replace")))
            scripts.append(script)
    finally:
        source_machine.close()
    machine = wine.Machine(pristine, os.path.join(work, "installer-prefix"), wine.WIN64)
    try:
        build_and_install(machine, work, b"".join(scripts))
        ours_model = machine.export(keys, work, "installer")
    finally:
        machine.close()
    all_messages = "".join(messages for _, messages in converted)
    sys.stdout.write(all_messages)
    comparison = compare.Comparison(folders)
    comparison.compare(theirs_model, ours_model)
    comparison.failures.extend(failures)
    return finish(comparison, all_messages, work)


def row_case(base, program, name, encoding):
    """The regfile case for one row of reading_rows.py in one encoding."""
    folder = os.path.join(base, "rows")
    os.makedirs(folder, exist_ok=True)
    # Each mode writes a file of its own: both may run at once.
    source = os.path.join(folder, "%s-%s%s.reg" % (name, encoding, "-u" if UTF8["on"] else ""))
    with open(source, "wb") as f:
        f.write(reading_rows.reg_bytes(reading_rows.row_named(name), encoding))
    return regfile_case(base, program, source)


def make_prefix(base, arch=wine.WIN32):
    os.makedirs(base, exist_ok=True)
    pristine = os.path.join(base, "pristine")
    wine.make_pristine(pristine, arch)
    folders = wine.machine_folders(pristine, base, arch)
    with open(os.path.join(base, "folders.json"), "w") as f:
        json.dump(folders, f)
    print("pristine prefix ready; folders: " + ", ".join(folders))
    return 0


def main(argv):
    if len(argv) == 6 and argv[1] in ("row", "row-utf8"):
        UTF8["on"] = argv[1] == "row-utf8"
        return row_case(os.path.abspath(argv[2]), os.path.abspath(argv[3]), argv[4], argv[5])
    argv = argv[:2] + [os.path.abspath(a) for a in argv[2:6]] + argv[6:]
    if len(argv) == 3 and argv[1] == "prefix":
        return make_prefix(argv[2])
    if len(argv) == 3 and argv[1] == "prefix64":
        return make_prefix(argv[2], wine.WIN64)
    if len(argv) == 5 and argv[1].endswith("-utf8"):
        UTF8["on"] = True
        argv[1] = argv[1][:-len("-utf8")]
    if len(argv) == 5 and argv[1].endswith("-ansi"):
        ANSI["on"] = True
        argv[1] = argv[1][:-len("-ansi")]
    if len(argv) == 6 and argv[1] == "live64":
        return live64_case(argv[2], argv[3], argv[4], argv[5])
    if len(argv) == 6 and argv[1] == "capture":
        options_file = os.path.join(argv[5], "options")
        options = []
        if os.path.exists(options_file):
            with open(options_file) as f:
                options = [line.rstrip("\r\n") for line in f if line.strip()]
        return capture.capture_case(argv[2], argv[3], argv[4], argv[5], options)
    # regfile, regfile64 (64-bit prefix), regfile64on32 (-64 in the 32-bit
    # prefix), live; each may end with -shctx-current or -shctx-all.
    command = re.fullmatch(r"(regfile|live)(64on32|64)?(?:-shctx-(current|all))?", argv[1])
    if len(argv) == 5 and command and not (command.group(1) == "live" and command.group(2)):
        kind, view, context = command.groups()
        options = ["-64"] if view else []
        if context:
            CONTEXT.update(name=context, hive=CONTEXT_HIVES[context])
            options.append("-shctx")
        tag = argv[1][len(kind):]
        tag = "-" + tag.lstrip("-") if tag else ""
        if kind == "live":
            return live_case(argv[2], argv[3], argv[4], options, tag)
        arch = wine.WIN64 if view == "64" else wine.WIN32
        return regfile_case(argv[2], argv[3], argv[4], arch, options, tag)
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
