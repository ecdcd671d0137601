"""The round trip of a capture: a pair of exports, BEFORE and AFTER.

The registry editor imports BEFORE into a machine; kalvoren.exe converts
AFTER with -diff BEFORE, -un and the pair's options; the installer built
from the script runs there. The keys both files name must then hold what
the editor's import of AFTER alone holds, but for the noise keys and the
keys the options leave out (-x), which must hold BEFORE's data untouched,
and a key AFTER lacks that holds such a key, which stays, emptied. The uninstaller runs next, and the keys
must hold exactly what they held after BEFORE's import, but for values of a
type NSIS cannot write, which come back as REG_BINARY with their bytes
(counted, and only with the tool's warning that names them). The native
program, reading the same prefix's folders, must write the same two files
byte for byte.
"""

import concurrent.futures
import os
import shutil
import subprocess

import compare
import uninstall
import wine
from regmodel import decode_reg_bytes, source_sections

# Keys of the pair the built-in noise list covers; the pair only uses these.
NOISE = (
    "hkey_current_user\\software\\microsoft\\windows\\currentversion\\explorer\\recentdocs",
    "hkey_current_user\\software\\microsoft\\windows\\shell\\bags",
)
# The roots of -x in their long names, as the models spell paths.
ROOTS = {"hkcu": "hkey_current_user", "hklm": "hkey_local_machine", "hkcr": "hkey_classes_root",
         "hku": "hkey_users", "hkcc": "hkey_current_config"}
EMPTIED = "key the source lacks kept, emptied, for a key left out below it"
RESTORE_WARNING = "The uninstall file cannot put back"
RESTORED_AS_BINARY = "value of a type NSIS cannot write put back as REG_BINARY with its bytes"

INSTALLER = """Name "capture"
OutFile "installer.exe"
InstallDir "%s"
SilentInstall silent
SilentUnInstall silent
RequestExecutionLevel user
Section
!include /CHARSET=CP1252 "script.nsh"
WriteUninstaller "$EXEDIR\\uninstall.exe"
SectionEnd
Section "Uninstall"
!include /CHARSET=CP1252 "uninstall.nsh"
SectionEnd
"""


def left_out(options):
    """The keys the options leave out (-x), in the models' spelling; a key
    that ends with "\\*" stands for its subkeys."""
    keys = []
    for option, key in zip(options, options[1:]):
        if option != "-x":
            continue
        root, _, path = key.partition("\\")
        keys.append(ROOTS.get(root.lower(), root.lower()) + "\\" + path.lower())
    return keys


def is_noise(path, excluded=()):
    for key in NOISE + tuple(excluded):
        if key.endswith("\\*"):
            if path.startswith(key[:-1]):
                return True
        elif path == key or path.startswith(key + "\\"):
            return True
    return False


def split(model, excluded=()):
    """The model's keys outside the noise list and the keys left out, and
    those inside them."""
    kept = {p: k for p, k in model.items() if not is_noise(p, excluded)}
    noise = {p: k for p, k in model.items() if is_noise(p, excluded)}
    return kept, noise


def emptied_keys(kept, noise, theirs, allowed):
    """Drops from `kept` each key the editor's import lacks that holds no
    value and holds a key left out: it stays for that key's sake."""
    for path in [p for p, k in kept.items() if p not in theirs and not k.values]:
        if any(n.startswith(path + "\\") for n in noise):
            allowed[EMPTIED] = allowed.get(EMPTIED, 0) + 1
            del kept[path]


def top_keys(*texts):
    keys = []
    for text in texts:
        for name, _ in source_sections(text):
            lowered = name.lower()
            if not any(lowered == k.lower() or lowered.startswith(k.lower() + "\\")
                       for k in keys):
                keys = [k for k in keys if not k.lower().startswith(lowered + "\\")] + [name]
    return keys


def restore_differences(before, after, allowed):
    """The uninstall's differences from BEFORE; values NSIS cannot write back
    with their type are counted when their bytes came back."""
    for path, key in before.items():
        if path not in after:
            continue
        for name, value in key.values.items():
            back = after[path].values.get(name)
            if (back is not None and back.type != value.type and back.data == value.data
                    and back.type == compare.REG_BINARY and not compare.nsis_can_write(value)):
                allowed[RESTORED_AS_BINARY] = allowed.get(RESTORED_AS_BINARY, 0) + 1
                after[path].values[name] = value
    return uninstall.differences(before, after, allowed)


def capture_case(base, program, native, pair, options):
    pristine = os.path.join(base, "pristine")
    work = os.path.join(base, "capture-" + os.path.basename(pair))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    texts = []
    for name in ("before.reg", "after.reg"):
        shutil.copy(os.path.join(pair, name), os.path.join(work, name))
        with open(os.path.join(pair, name), "rb") as f:
            texts.append(decode_reg_bytes(f.read())[0])
    keys = top_keys(*texts)
    print("keys compared: " + ", ".join(keys))
    install_dir = next((o.split("=", 1)[0] for o in options if "=" in o and "$INSTDIR" in o), "")
    failures = []

    def editor_side():
        machine = wine.Machine(pristine, os.path.join(work, "editor-prefix"))
        try:
            machine.import_reg("after.reg", work)
            return machine.export(keys, work, "editor")
        finally:
            machine.close()

    def installer_side():
        machine = wine.Machine(pristine, os.path.join(work, "installer-prefix"))
        try:
            machine.import_reg("before.reg", work)
            before = machine.export(keys, work, "before")
            shutil.copy(program, os.path.join(work, "kalvoren.exe"))
            arguments = ["after.reg", "-diff", "before.reg", "-o", "script.nsh",
                         "-un", "uninstall.nsh"] + options
            code, _, messages = machine.run(["kalvoren.exe"] + arguments, work, check=False)
            if code != 0:
                raise RuntimeError("kalvoren exited %d:\n%s" % (code, messages))
            with open(os.path.join(work, "script.nsh"), "rb") as f:
                script = f.read()
            with open(os.path.join(work, "uninstall.nsh"), "rb") as f:
                undo = f.read()
            same_bytes(machine, arguments, script, undo, messages)
            with open(os.path.join(work, "installer.nsi"), "w") as f:
                f.write(INSTALLER % install_dir)
            made = subprocess.run(["makensis", "-V2", "-WX", "installer.nsi"], cwd=work,
                                  capture_output=True, text=True, errors="replace",
                                  timeout=wine.TIMEOUT)
            if made.returncode != 0:
                raise RuntimeError("makensis refused the scripts:\n" + made.stdout + made.stderr)
            machine.run(["installer.exe"], work)
            installed = machine.export(keys, work, "installed")
            machine.run(["uninstall.exe", "_?=Z:" + work.replace("/", "\\")], work)
            restored = machine.export(keys, work, "restored")
            return before, installed, restored, messages
        finally:
            machine.close()

    def same_bytes(machine, arguments, script, undo, messages):
        if not os.path.exists(native):
            print("native program missing: the same-bytes check is left out (%s)" % native)
            return
        machine.settle()
        ran = subprocess.run([native] + [a.replace(".nsh", "-native.nsh") for a in arguments],
                             cwd=work, env=wine.wine_env(machine.path), capture_output=True,
                             timeout=wine.TIMEOUT)
        for name, ours in (("script.nsh", script), ("uninstall.nsh", undo)):
            with open(os.path.join(work, name.replace(".nsh", "-native.nsh")), "rb") as f:
                if f.read() != ours:
                    failures.append("the native program wrote another %s than kalvoren.exe" % name)
        if ran.returncode != 0 or ran.stderr.decode("cp1252", "replace") != messages:
            failures.append("the native program ended with %d and other messages:\n%s" % (
                ran.returncode, ran.stderr.decode("cp1252", "replace")))

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        theirs = pool.submit(editor_side)
        ours = pool.submit(installer_side)
        after = theirs.result()
        before, installed, restored, messages = ours.result()
    print(messages)

    allowed = {}
    excluded = left_out(options)
    after_kept, _ = split(after, excluded)
    installed_kept, installed_noise = split(installed, excluded)
    _, before_noise = split(before, excluded)
    emptied_keys(installed_kept, installed_noise, after_kept, allowed)
    failures += ["after installing, " + d
                 for d in uninstall.differences(after_kept, installed_kept, allowed)]
    failures += ["after installing, noise: " + d
                 for d in uninstall.differences(before_noise, installed_noise, allowed)]
    if not installed_kept or not before_noise:
        failures.append("the pair compared nothing: its keys are missing from the exports")
    failures += ["after uninstalling, " + d
                 for d in restore_differences(before, restored, allowed)]
    if allowed.get(RESTORED_AS_BINARY) and RESTORE_WARNING not in messages:
        failures.append("values came back as REG_BINARY without the warning that names them")
    for kind, count in sorted(allowed.items()):
        print("allowed: %d x %s" % (count, kind))
    if uninstall.EMPTY_BEFORE in allowed:
        failures.append("a capture's uninstall file must put back even empty keys")
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        print("work files kept in " + work)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("capture round trip: %d keys after install, %d after uninstall" % (
        len(installed), len(restored)))
    return 0
