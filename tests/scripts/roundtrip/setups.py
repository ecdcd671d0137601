"""Captures of real setups, built here: a Windows Installer package made with
wixl (installed by "msiexec /i x.msi /qn") and an NSIS setup made with
makensis (every value type, a changed and a deleted value and a deleted key
of an earlier version, and values that a helper it starts and does not wait
for writes a while after it ended).

Every side starts from the same machine: a fresh prefix with the earlier
version's keys imported. The setup is captured twice:
  (a) export route: the registry editor's whole-registry exports
      ("regedit /e FILE", no key) before and after the setup, converted with
      -diff by the native program;
  (b) -capture, in one command: the native program running "wine SETUP",
      and kalvoren.exe under Wine running SETUP, which must write the same
      two files byte for byte.
Each script must name nothing but the setup's own keys; its installer, run
in a fresh copy of the machine, must leave those keys exactly as the setup
left them, and its uninstaller exactly as they were before.

Usage: setups.py WORK PROGRAM NATIVE SETUP MODE
  SETUP: msi or nsis; MODE: ansi (default mode, ANSI installer), utf8
  (-utf8, Unicode installer) or 64 (-64 -utf8 in a 64-bit prefix).
"""

import os
import re
import shutil
import subprocess
import sys

import uninstall
import wine

VENDOR = "KalvorenTestVendor"
OWN_ENTRY = "KalvorenTestApp"
# The keys the setups write: the vendor's, in both views, and the NSIS
# setup's own uninstall entry.
SETUP_KEYS = [
    "HKEY_LOCAL_MACHINE\\Software\\" + VENDOR,
    "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\" + VENDOR,
    "HKEY_CURRENT_USER\\Software\\" + VENDOR,
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + OWN_ENTRY,
    "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    + OWN_ENTRY,
]
OWN_PATHS = ("software\\" + VENDOR.lower(), "software\\wow6432node\\" + VENDOR.lower(),
             "software\\microsoft\\windows\\currentversion\\uninstall\\" + OWN_ENTRY.lower(),
             "software\\wow6432node\\microsoft\\windows\\currentversion\\uninstall\\"
             + OWN_ENTRY.lower())

# The earlier version's keys: a value each setup changes, one and a key the
# NSIS setup deletes. %s is the machine's software key of 32-bit programs.
SEED = """Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\%s\\KalvorenTestVendor\\App]
"Changed"="old"
"Deleted"="gone"
"Kept"=dword:00000001

[HKEY_LOCAL_MACHINE\\%s\\KalvorenTestVendor\\Old]
"x"=hex:01,02

[HKEY_CURRENT_USER\\Software\\KalvorenTestVendor\\App]
"Changed"="old"
"""

WXS = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="D7645DD1-1234-5678-9ABC-DEF012345678" Name="Kalvoren Test App" Language="1033"
           Version="1.0.0" Manufacturer="Kalvoren Test Vendor"
           UpgradeCode="11111111-2222-3333-4444-555555555555">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="app.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Kalvoren Test App">
          <Component Id="Main" Guid="22222222-3333-4444-5555-666666666666">
            <File Id="Readme" Source="readme.txt" KeyPath="yes"/>
            <RegistryKey Root="HKLM" Key="Software\\KalvorenTestVendor\\App">
              <RegistryValue Name="Path" Type="string" Value="[INSTALLDIR]app.exe"/>
              <RegistryValue Name="Count" Type="integer" Value="42"/>
              <RegistryValue Name="Home" Type="expandable" Value="%ProgramFiles%\\Kalvoren"/>
              <RegistryValue Name="Changed" Type="string" Value="new"/>
            </RegistryKey>
            <RegistryKey Root="HKLM" Key="Software\\KalvorenTestVendor\\App\\NewKey">
              <RegistryValue Name="Blob" Type="binary" Value="0102ABCD"/>
            </RegistryKey>
            <RegistryKey Root="HKCU" Key="Software\\KalvorenTestVendor\\App">
              <RegistryValue Name="Changed" Type="string" Value="new"/>
              <RegistryValue Name="Level" Type="integer" Value="7"/>
            </RegistryKey>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="All" Level="1"><ComponentRef Id="Main"/></Feature>
  </Product>
</Wix>
"""

NSI = """Unicode true
Name "Kalvoren Test App"
OutFile "nsis-setup.exe"
InstallDir "$PROGRAMFILES\\Kalvoren Test App"
RequestExecutionLevel admin
SilentInstall silent
Section
SetOutPath "$INSTDIR"
WriteRegStr HKLM "Software\\KalvorenTestVendor\\App" "Changed" "new"
WriteRegStr HKLM "Software\\KalvorenTestVendor\\App" "Path" "$INSTDIR\\app.exe"
WriteRegExpandStr HKLM "Software\\KalvorenTestVendor\\App" "Home" "%ProgramFiles%\\Kalvoren"
WriteRegDWORD HKLM "Software\\KalvorenTestVendor\\App" "Count" 0x12345678
WriteRegBin HKLM "Software\\KalvorenTestVendor\\App" "Blob" 00FF10
WriteRegMultiStr /REGEDIT5 HKLM "Software\\KalvorenTestVendor\\App" "List" 61,00,00,00,62,00,00,00,00,00
WriteRegStr HKLM "Software\\KalvorenTestVendor\\App\\Quote" "" "a $\\"quoted$\\" value"
DeleteRegValue HKLM "Software\\KalvorenTestVendor\\App" "Deleted"
DeleteRegKey HKLM "Software\\KalvorenTestVendor\\Old"
WriteRegStr HKCU "Software\\KalvorenTestVendor\\App" "Changed" "new"
WriteRegStr HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KalvorenTestApp" "UninstallString" "$\\"$INSTDIR\\uninstall.exe$\\""
; The other types come from a helper started without a wait, which writes
; them a while after the setup has ended: the capture waits for every
; process the setup started.
Exec '"$EXEDIR\\helper.exe"'
SectionEnd
"""

HELPER = """Unicode true
Name "Kalvoren Test Helper"
OutFile "helper.exe"
RequestExecutionLevel admin
SilentInstall silent
Section
Sleep 3000
ExecWait '"$WINDIR\\regedit.exe" /s "$EXEDIR\\types.reg"'
WriteRegStr HKLM "Software\\KalvorenTestVendor\\Late" "" "written after the setup ended"
SectionEnd
"""

TYPES = """Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\KalvorenTestVendor\\Types]
"qword"=hex(b):88,77,66,55,44,33,22,11
"big-endian"=hex(5):00,00,00,2a
"none"=hex(0):01,02
"resources"=hex(8):00,01
"odd dword"=hex(4):01,02
"empty"=hex:
"""


def machine_paths(arch):
    """The machine's software key of 32-bit programs."""
    return "Software\\Wow6432Node" if arch == wine.WIN64 else "Software"


def build_setup(work, kind):
    if kind == "msi":
        with open(os.path.join(work, "readme.txt"), "w") as f:
            f.write("readme\n")
        with open(os.path.join(work, "app.wxs"), "w") as f:
            f.write(WXS)
        subprocess.run(["wixl", "-o", "app.msi", "app.wxs"], cwd=work, check=True,
                       capture_output=True, timeout=wine.TIMEOUT)
        return ["msiexec", "/i", "app.msi", "/qn"]
    with open(os.path.join(work, "types.reg"), "w", newline="\r\n") as f:
        f.write(TYPES)
    for name, source in (("setup.nsi", NSI), ("helper.nsi", HELPER)):
        with open(os.path.join(work, name), "w") as f:
            f.write(source)
        made = subprocess.run(["makensis", "-V2", name], cwd=work, capture_output=True,
                              text=True, timeout=wine.TIMEOUT)
        if made.returncode != 0:
            raise RuntimeError("makensis refused %s:\n%s%s" % (name, made.stdout, made.stderr))
    return ["nsis-setup.exe"]


def outside_lines(script, encoding):
    """The script's commands that name a key outside the setup's own."""
    found = []
    for line in script.decode(encoding, errors="replace").splitlines():
        for root, path in re.findall(r'\b(HKEY_[A-Z_]+|HKLM|HKCU|HKCR|HKU|SHCTX)\s+"([^"]*)"', line):
            lowered = path.lower().replace("\\\\", "\\")
            if root not in ("HKEY_LOCAL_MACHINE", "HKLM", "HKEY_CURRENT_USER", "HKCU") or not any(
                    lowered == own or lowered.startswith(own + "\\") for own in OWN_PATHS):
                found.append(line)
    return found


INSTALLER = """%s
Name "capture"
OutFile "installer.exe"
SilentInstall silent
SilentUnInstall silent
RequestExecutionLevel admin
Section
!include %s"script.nsh"
WriteUninstaller "$EXEDIR\\uninstall.exe"
SectionEnd
Section "Uninstall"
!include %s"uninstall.nsh"
SectionEnd
"""


def install_round_trip(base, work, tag, script, undo, mode):
    """The models of the setup's keys after installing `script` and after
    uninstalling, in a fresh copy of the machine."""
    folder = os.path.join(work, tag)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "script.nsh"), "wb") as f:
        f.write(script)
    with open(os.path.join(folder, "uninstall.nsh"), "wb") as f:
        f.write(undo)
    charset = "" if mode != "ansi" else "/CHARSET=CP1252 "
    unicode = "Unicode false" if mode == "ansi" else "Unicode true"
    with open(os.path.join(folder, "installer.nsi"), "w") as f:
        f.write(INSTALLER % (unicode, charset, charset))
    made = subprocess.run(["makensis", "-V2", "-WX", "installer.nsi"], cwd=folder,
                          capture_output=True, text=True, errors="replace", timeout=wine.TIMEOUT)
    if made.returncode != 0:
        raise RuntimeError("makensis refused the %s scripts:\n%s%s" % (tag, made.stdout,
                                                                        made.stderr))
    machine = wine.Machine(base.path, os.path.join(work, tag + "-prefix"), base.arch)
    try:
        machine.run(["installer.exe"], folder)
        installed = machine.export(SETUP_KEYS, folder, "installed")
        machine.run(["uninstall.exe", "_?=Z:" + folder.replace("/", "\\")], folder)
        restored = machine.export(SETUP_KEYS, folder, "restored")
        return installed, restored
    finally:
        machine.close()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(argv):
    if len(argv) != 6 or argv[4] not in ("msi", "nsis") or argv[5] not in ("ansi", "utf8", "64"):
        sys.stderr.write(__doc__)
        return 2
    base_dir, program, native = (os.path.abspath(a) for a in argv[1:4])
    kind, mode = argv[4], argv[5]
    arch = wine.WIN64 if mode == "64" else wine.WIN32
    pristine = os.path.join(base_dir, "pristine")
    work = os.path.join(base_dir, "setup-%s-%s" % (kind, mode))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    options = {"ansi": [], "utf8": ["-utf8"], "64": ["-64", "-utf8"]}[mode]
    encoding = "cp1252" if mode == "ansi" else "utf-8-sig"
    command = build_setup(work, kind)
    for name in os.listdir(work):
        shutil.copy(os.path.join(work, name), os.path.join(work, name + ".setup"))

    # The machine with the earlier version, the start of every side.
    base = wine.Machine(pristine, os.path.join(work, "base-prefix"), arch)
    failures = []
    try:
        with open(os.path.join(work, "seed.reg"), "w", newline="\r\n") as f:
            f.write(SEED % ((machine_paths(arch),) * 2))
        base.import_reg("seed.reg", work)
        before = base.export(SETUP_KEYS, work, "before")
        base.settle()

        def side(tag):
            folder = os.path.join(work, tag)
            os.makedirs(folder)
            for name in os.listdir(work):
                if name.endswith(".setup"):
                    shutil.copy(os.path.join(work, name), os.path.join(folder, name[:-6]))
            return folder, wine.Machine(base.path, os.path.join(work, tag + "-prefix"), arch)

        def export_route():
            folder, machine = side("exports")
            try:
                machine.run(["regedit", "/e", "before.reg"], folder, loader=machine.editor_loader)
                machine.run(command, folder)
                machine.settle()
                machine.run(["regedit", "/e", "after.reg"], folder, loader=machine.editor_loader)
                after = machine.export(SETUP_KEYS, folder, "after")
                machine.settle()
                ran = subprocess.run([native, "after.reg", "-diff", "before.reg", "-o",
                                      "script.nsh", "-un", "uninstall.nsh"] + options,
                                     cwd=folder, env=wine.wine_env(machine.path, arch),
                                     capture_output=True, timeout=wine.TIMEOUT)
                if ran.returncode != 0:
                    raise RuntimeError("the export route's diff failed:\n" + ran.stderr.decode(
                        "utf-8", "replace"))
                return after, read(os.path.join(folder, "script.nsh")), read(
                    os.path.join(folder, "uninstall.nsh")), ran.stderr
            finally:
                machine.close()

        def native_capture():
            folder, machine = side("capture")
            try:
                ran = subprocess.run([native, "-capture", "-o", "script.nsh", "-un",
                                      "uninstall.nsh"] + options + ["--", "wine"] + command,
                                     cwd=folder, env=wine.wine_env(machine.path, arch),
                                     stdin=subprocess.DEVNULL, capture_output=True,
                                     timeout=wine.TIMEOUT)
                if ran.returncode != 0:
                    raise RuntimeError("-capture failed:\n" + ran.stderr.decode("utf-8", "replace"))
                return read(os.path.join(folder, "script.nsh")), read(
                    os.path.join(folder, "uninstall.nsh")), ran.stderr
            finally:
                machine.close()

        def windows_capture():
            folder, machine = side("capture-exe")
            try:
                shutil.copy(program, os.path.join(folder, "kalvoren.exe"))
                code, _, messages = machine.run(
                    ["kalvoren.exe", "-capture", "-o", "script.nsh", "-un", "uninstall.nsh"] +
                    options + ["--"] + command, folder, check=False)
                if code != 0:
                    raise RuntimeError("kalvoren.exe -capture exited %d:\n%s" % (code, messages))
                return read(os.path.join(folder, "script.nsh")), read(
                    os.path.join(folder, "uninstall.nsh"))
            finally:
                machine.close()

        # One side at a time: each holds a copy of the machine, and a 64-bit
        # prefix takes more than a gigabyte.
        after, export_script, export_undo, export_messages = export_route()
        capture_script, capture_undo, capture_messages = native_capture()
        exe_script, exe_undo = windows_capture()
        print("export route:\n" + export_messages.decode("utf-8", "replace"))
        print("-capture:\n" + capture_messages.decode("utf-8", "replace"))
        if (exe_script, exe_undo) != (capture_script, capture_undo):
            failures.append("kalvoren.exe -capture wrote other files than the native program")
        if not after:
            failures.append("the setup wrote none of its keys")
        if kind == "nsis" and OWN_ENTRY not in capture_messages.decode("utf-8", "replace"):
            failures.append("no warning names the setup's own uninstall entry")

        scripts = {"exports": (export_script, export_undo), "capture": (capture_script,
                                                                        capture_undo)}
        for tag, (script, undo) in scripts.items():
            for name, text in (("script", script), ("uninstall file", undo)):
                outside = outside_lines(text, encoding)
                print("%s %s: %d commands outside the setup's keys" % (tag, name, len(outside)))
                failures += ["%s %s names a key outside the setup's: %s" % (tag, name, line)
                             for line in outside]
            installed, restored = install_round_trip(base, work, tag + "-install", script,
                                                     undo, mode)
            allowed = {}
            failures += ["%s, after installing: %s" % (tag, d)
                         for d in uninstall.differences(after, installed, allowed)]
            failures += ["%s, after uninstalling: %s" % (tag, d)
                         for d in uninstall.differences(before, restored, allowed)]
            failures += ["%s: %d x %s" % (tag, n, k) for k, n in allowed.items()]
    finally:
        base.close()
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        print("work files kept in " + work)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("setup capture round trip: %d keys of the setup" % len(after))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
