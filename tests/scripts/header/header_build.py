#!/usr/bin/env python3
"""Builds with nsis/Kalvoren.nsh and makensis on Linux, no installer run.

  header_build.py CASE WORK PROGRAM HEADER_DIR DATA_DIR

CASE is one of the functions named in CASES. PROGRAM is the native
kalvoren, HEADER_DIR the folder of Kalvoren.nsh, DATA_DIR tests/data/header.
Every build runs makensis with the header's steps shown (KALVOREN_VERBOSE 4),
so that the temporary files it made can be named and looked for afterwards.
"""

import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import threading
import time

TEMPORARY = re.compile(r"/tmp/makensis\w{6}")


class Build:
    def __init__(self, work, program, header_dir, data_dir):
        self.work, self.program = work, program
        self.header_dir, self.data_dir = header_dir, data_dir
        self.failures = []

    def check(self, condition, what, output=""):
        if not condition:
            self.failures.append(what + ("\n" + output if output else ""))

    def write(self, relative, text):
        path = os.path.join(self.work, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def data(self, name, relative):
        path = os.path.join(self.work, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copy(os.path.join(self.data_dir, name), path)

    def environment(self, path=None):
        # makensis reads a script's non-ASCII text by the locale's encoding
        # (and crashes on it in the C locale).
        env = dict(os.environ, WINEPREFIX=os.path.join(self.work, "no-prefix"), LC_ALL="C.UTF-8")
        env["PATH"] = path if path is not None else os.environ["PATH"]
        return env

    def makensis(self, script, *options, path=None, temporary=True):
        """(exit code, output), after checking that no temporary file the
        output names is left. `temporary`: whether the header made any
        before the build ended."""
        ran = subprocess.run(["makensis", "-V4", "-DKALVOREN_VERBOSE=4", *options, script],
                             cwd=self.work, env=self.environment(path), capture_output=True,
                             text=True, errors="replace", timeout=300)
        output = ran.stdout + ran.stderr
        self.none_left(output, temporary)
        return ran.returncode, output

    def none_left(self, output, temporary=True):
        """Checks that of the temporary files `output` names none is left
        (removing those that are)."""
        made = set(TEMPORARY.findall(output))
        if temporary:
            self.check(made, "the log names no temporary file of the header", output)
        left = sorted(name for name in made if os.path.exists(name))
        self.check(not left, "temporary files left behind: %s" % ", ".join(left))
        for name in left:
            os.remove(name)


def setup(body, unicode=True, define=None, include_dir=None, name="built.exe"):
    lines = ["Unicode %s" % ("true" if unicode else "false"), 'Name "header"',
             'OutFile "%s"' % name, "RequestExecutionLevel user"]
    if include_dir:
        lines.append('!addincludedir "%s"' % include_dir)
    if define:
        lines.append('!define KALVOREN "%s"' % define)
    lines.append("!include Kalvoren.nsh")
    return "\n".join(lines + [body, ""])


def commands_by_place(output):
    """The registry commands makensis read, under the section or function
    they went into."""
    places, place = {}, None
    for line in output.splitlines():
        found = re.match(r'(Section|Function): "([^"]*)"', line)
        if found:
            place = found.group(2)
        found = re.match(r"(WriteReg\w+|DeleteReg\w+): ", line)
        if found and place is not None:
            places.setdefault(place, []).append(found.group(1))
    return places


def several_places(b):
    """Inserted twice in one section, in a second section, in an uninstall
    section and an uninstall function, with the source given relative to the
    folder of the script that inserts it (an included file in another
    folder); install commands go to install places, uninstall commands to
    uninstall places."""
    b.data("app.reg", "project/data files/app.reg")
    b.data("more.reg", "project/parts/more files/more.reg")
    b.write("project/parts/parts.nsh",
            'Section "Parts"\n!insertmacro KalvorenImport "more files\\more.reg" ""\nSectionEnd\n')
    b.write("project/setup.nsi", setup(
        'Section "Main"\n'
        '!insertmacro KalvorenImport "data files\\app.reg" ""\n'
        '!insertmacro KalvorenImport "data files/app.reg" "-s"\n'
        'WriteUninstaller "$EXEDIR\\uninstall.exe"\n'
        "SectionEnd\n"
        "!include parts\\parts.nsh\n"
        'Section "Uninstall"\n!insertmacro KalvorenImport "data files\\app.reg" ""\nSectionEnd\n'
        'Function un.Again\n!insertmacro KalvorenImport "parts/more files/more.reg" ""\n'
        "FunctionEnd\n"
        'Function un.onInit\nCall un.Again\nFunctionEnd\n',
        define=b.program, include_dir=b.header_dir))
    code, output = b.makensis("project/setup.nsi")
    b.check(code == 0, "makensis failed (%d)" % code, output)
    places = commands_by_place(output)
    writes = lambda place: [c for c in places.get(place, []) if c.startswith("Write")]
    deletes = lambda place: [c for c in places.get(place, []) if c.startswith("Delete")]
    # As many commands as the program writes for the file, once per insertion.
    converted = subprocess.run([b.program, os.path.join(b.data_dir, "app.reg")],
                               capture_output=True, check=True).stdout
    per_file = len(re.findall(rb"^WriteReg", converted, re.MULTILINE))
    b.check(per_file > 0 and len(writes("Main")) == 2 * per_file and not deletes("Main"),
            "Main: not two insertions of app.reg's %d commands: %r"
            % (per_file, places.get("Main")))
    b.check(writes("Parts") == ["WriteRegStr"] and not deletes("Parts"),
            "Parts: %r" % places.get("Parts"))
    b.check(deletes("Uninstall") and not writes("Uninstall"),
            "Uninstall: %r" % places.get("Uninstall"))
    b.check(deletes("un.Again") == ["DeleteRegValue", "DeleteRegKey"] and not writes("un.Again"),
            "un.Again: %r" % places.get("un.Again"))
    b.check(os.path.exists(os.path.join(b.work, "project", "built.exe")), "no installer made")


def fake_program(b, name, body):
    """A stand-in program at fake/NAME that answers --version as this
    header's version, and runs the shell lines `body` otherwise."""
    fake = b.write("fake/" + name, "#!/bin/sh\nif [ \"$1\" = --version ]; then echo kalvoren 0.12; "
                                   "exit 0; fi\n" + body)
    os.chmod(fake, os.stat(fake).st_mode | stat.S_IXUSR)
    return fake


def failing_conversion(b):
    """A source that is missing stops the build, naming it, after the
    program's message and without its usage text; a path with a drive letter
    is named no key; a program that a signal ends is reported as that
    signal; the version check stops the build for a program of another
    version or none."""
    fake = b.write("fake/kalvoren", "#!/bin/sh\necho kalvoren 0.1\n")
    os.chmod(fake, os.stat(fake).st_mode | stat.S_IXUSR)
    killed = fake_program(b, "killed", "kill -KILL $$\n")
    crashed = fake_program(b, "crashed", "kill -SEGV $$\n")
    cases = [
        ("missing file", b.program, "data files\\missing.reg",
         ['Kalvoren could not convert "data files\\missing.reg" (exit code 2)',
          "Can't find input file or registry key"]),
        ("missing file without backslash", b.program, "missing.reg",
         ['Kalvoren could not convert "missing.reg" (exit code 1)', "Incorrect input name"]),
        ("missing file with a drive letter", b.program, "Z:\\setup\\app data.reg",
         ['Kalvoren could not convert "Z:\\setup\\app data.reg" (exit code 2)',
          '"Z:" is a drive, which names no registry key']),
        ("killed", killed, "app.reg", ['Kalvoren could not convert "app.reg" (signal 9)']),
        ("crashed", crashed, "app.reg", ['Kalvoren could not convert "app.reg" (signal 11)']),
        ("another version", fake, "app.reg",
         ["Kalvoren.nsh 0.12 needs Kalvoren 0.12, and %s is version 0.1" % fake]),
        ("no program", os.path.join(b.work, "nowhere", "kalvoren"), "app.reg",
         ["could not be run (exit code 127)"]),
    ]
    b.data("app.reg", "app.reg")
    for what, program, source, expected in cases:
        script = b.write("failing.nsi", setup(
            'Section\n!insertmacro KalvorenImport "%s" ""\nSectionEnd\n' % source,
            define=program, include_dir=b.header_dir, name="failing.exe"))
        code, output = b.makensis(script)
        b.check(code != 0, what + ": makensis succeeded", output)
        for text in expected:
            b.check(text in output, "%s: %r not in the output" % (what, text), output)
        for text in ("Usage:", "exit code 0"):
            b.check(text not in output, "%s: %r in the output" % (what, text), output)
        b.check(not os.path.exists(os.path.join(b.work, "failing.exe")), what + ": installer made")


def refused_text(b):
    """A source, options, program path or script folder that the header
    cannot pass on as it stands (a backtick, a line break from $\\n or $\\r)
    stops the build with an error that says so, before the program runs;
    double quotes ($\\") in a source reach the program intact."""
    b.data("more.reg", 'say"hi".reg')
    b.data("more.reg", "base.reg")
    b.data("more.reg", "a`b/more.reg")
    odd_program = os.path.join(b.work, "odd`bin", "kalvoren")
    os.makedirs(os.path.dirname(odd_program))
    shutil.copy(b.program, odd_program)
    written = os.path.join(b.work, "written.nsh")
    cases = [
        # what, source, options, program, script's folder, expected
        ("backtick in the source", "a`b.reg", "", b.program, ".",
         "there is a backtick (`) in the source given to KalvorenImport"),
        ("line break in the source", "base.reg$\\n-o$\\n" + written, "", b.program, ".",
         "there is a line break in the source given to KalvorenImport"),
        ("carriage return in the source", "base.reg$\\r", "", b.program, ".",
         "there is a line break in the source given to KalvorenImport"),
        ("backtick in the options", "base.reg", "-map C:\\App=`x", b.program, ".",
         "there is a backtick (`) in the options given to KalvorenImport"),
        ("line break in the options", "base.reg", "-s$\\n-o$\\n" + written, b.program, ".",
         "there is a line break in the options given to KalvorenImport"),
        ("backtick in the program's path", "base.reg", "", odd_program, ".",
         "there is a backtick (`) in the program's path (KALVOREN)"),
        ("backtick in the script's folder", "more.reg", "", b.program, "a`b",
         "there is a backtick (`) in the folder of the script that inserts KalvorenImport"),
    ]
    for what, source, options, program, folder, expected in cases:
        script = b.write(os.path.join(folder, "odd.nsi"), setup(
            'Section\n!insertmacro KalvorenImport "%s" "%s"\nSectionEnd\n' % (source, options),
            define=program, include_dir=b.header_dir, name="odd.exe"))
        code, output = b.makensis(script, temporary=False)
        b.check(code != 0, what + ": makensis succeeded", output)
        b.check("Kalvoren.nsh: " + expected in output, "%s: not refused" % what, output)
        b.check("Error in macro" not in output.split("!error:")[0],
                what + ": makensis stopped before the header's error", output)
        b.check(not os.path.exists(written), what + ": the program wrote " + written)
        if os.path.exists(written):
            os.remove(written)
    script = b.write("quoted.nsi", setup(
        'Section\n!insertmacro KalvorenImport "say$\\"hi$\\".reg" ""\nSectionEnd\n',
        define=b.program, include_dir=b.header_dir))
    code, output = b.makensis(script)
    b.check(code == 0 and "WriteRegStr: " in output, 'say"hi".reg: not converted', output)


def interrupted(b):
    """Ctrl+C while makensis reads a large converted script, or while the
    program runs, leaves no temporary file; the program ended by the
    interrupt is reported as the signal."""
    lines = ['"Value %d"="some text to make the line longer %d"' % (i, i) for i in range(40000)]
    b.write("large.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kalvoren Header]\n" +
            "\n".join(lines) + "\n")
    marker = os.path.join(b.work, "running")
    waiting = fake_program(b, "waiting", "touch '%s'\nexec sleep 60\n" % marker)
    cases = [
        # what, program, the output text or the file after which Ctrl+C is pressed
        ("while makensis reads the script", b.program, "WriteRegStr: "),
        ("while the program runs", waiting, marker),
    ]
    for what, program, moment in cases:
        script = b.write("large.nsi", setup(
            'Section\n!insertmacro KalvorenImport "large.reg" ""\nSectionEnd\n',
            define=program, include_dir=b.header_dir, name="large.exe"))
        started = subprocess.Popen(["makensis", "-V4", "-DKALVOREN_VERBOSE=4", script],
                                   cwd=b.work, env=b.environment(), stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True, errors="replace",
                                   start_new_session=True)
        output, seen = [], threading.Event()

        def read():
            for line in started.stdout:
                output.append(line)
                if moment in line:
                    seen.set()

        reader = threading.Thread(target=read)
        reader.start()
        deadline = time.monotonic() + 120
        while not (seen.is_set() or os.path.exists(moment)) and started.poll() is None \
                and time.monotonic() < deadline:
            time.sleep(0.02)
        # Ctrl+C reaches every process of the terminal's group.
        os.killpg(started.pid, signal.SIGINT)
        started.wait(timeout=300)
        reader.join()
        output = "".join(output)
        b.check(started.returncode != 0, what + ": makensis was not interrupted", output)
        b.none_left(output)
        if program == waiting:
            b.check('(signal 2)' in output, what + ": the interrupt is not reported", output)


def script_refused(b):
    """Binary data larger than a standard makensis takes: through the System
    plug-in it builds; with -noplugin the program warns and makensis stops
    at the guard inside the converted script, and no temporary file is left
    (the script removes itself once makensis has it open)."""
    data = ",".join(["ab"] * 3073)
    b.write("big.reg", 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kalvoren Header]\n'
                       '"Big"=hex:%s\n' % data)
    b.write("big.nsi", setup('Section\n!insertmacro KalvorenImport "big.reg" ""\nSectionEnd\n',
                             define=b.program, include_dir=b.header_dir))
    code, output = b.makensis("big.nsi")
    b.check(code == 0, "makensis refused binary data of 3073 bytes (%d)" % code, output)
    b.write("big-off.nsi", setup('Section\n!insertmacro KalvorenImport "big.reg" "-noplugin"\n'
                                 'SectionEnd\n', define=b.program, include_dir=b.header_dir))
    code, output = b.makensis("big-off.nsi")
    b.check(code != 0, "makensis took binary data of 3073 bytes with -noplugin", output)
    b.check('value $\\"Big$\\": 3073 bytes of data' in output or
            'value "Big": 3073 bytes of data' in output,
            "makensis did not stop at the guard that names the value", output)


def warning_counted(b):
    """A conversion warning is a makensis warning: the build succeeds with it
    and fails with -WX, either way without temporary files left; a source
    that converts without one adds no warning."""
    b.data("stray.reg", "stray.reg")
    b.data("more.reg", "more.reg")
    b.write("warn.nsi", setup('Section\n!insertmacro KalvorenImport "stray.reg" ""\n'
                              '!insertmacro KalvorenImport "more.reg" ""\nSectionEnd\n',
                              define=b.program, include_dir=b.header_dir))
    code, output = b.makensis("warn.nsi")
    b.check(code == 0, "makensis failed (%d)" % code, output)
    b.check(re.search(r'warning: !warning: \./stray\.reg: 1 line without "=" was skipped', output),
            "no makensis warning for the stray line", output)
    b.check("\n2 warnings:\n" in output and 'conversion of "stray.reg" gave the warnings' in output,
            "not the stray line's warning and the one that names its source", output)
    code, output = b.makensis("warn.nsi", "-WX")
    b.check(code != 0, "makensis -WX succeeded with a conversion warning", output)
    b.check("WriteRegStr: " in output, "makensis -WX stopped before the script", output)


def program_lookup(b):
    """Without KALVOREN the program beside the header is taken, else the one
    of the header's installation (<prefix>/bin for <prefix>/share/nsis/Include),
    else the one on the PATH; each build has no other in reach."""
    b.data("more.reg", "more.reg")
    body = 'Section\n!insertmacro KalvorenImport "more.reg" ""\nSectionEnd\n'
    header = os.path.join(b.header_dir, "Kalvoren.nsh")
    beside = os.path.join(b.work, "beside")
    installed = os.path.join(b.work, "prefix")
    for folder in (beside, os.path.join(installed, "share", "nsis", "Include")):
        os.makedirs(folder)
        shutil.copy(header, folder)
    shutil.copy(b.program, beside)
    os.makedirs(os.path.join(installed, "bin"))
    shutil.copy(b.program, os.path.join(installed, "bin"))
    bare_path = "/usr/bin:/bin"
    cases = [
        ("beside the header", beside, bare_path),
        ("the installation's", os.path.join(installed, "share", "nsis", "Include"), bare_path),
        ("on the PATH", b.header_dir, os.path.dirname(b.program) + ":" + bare_path),
    ]
    for what, include_dir, path in cases:
        b.write("lookup.nsi", setup(body, include_dir=include_dir))
        code, output = b.makensis("lookup.nsi", path=path)
        b.check(code == 0, "%s: makensis failed (%d)" % (what, code), output)
        b.check("WriteRegStr: " in output, what + ": no command inserted", output)


CASES = {f.__name__: f for f in (several_places, failing_conversion, refused_text, interrupted,
                                 script_refused, warning_counted, program_lookup)}


def main(argv):
    if len(argv) != 6 or argv[1] not in CASES:
        sys.stderr.write(__doc__)
        return 2
    work, program, header_dir, data_dir = (os.path.abspath(a) for a in argv[2:6])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    build = Build(work, program, header_dir, data_dir)
    CASES[argv[1]](build)
    for failure in build.failures:
        print("FAIL: " + failure)
    if build.failures:
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
