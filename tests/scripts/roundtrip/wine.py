"""Fresh 32-bit Wine machines for the round trip.

One pristine prefix is made per test run; every side of every case works in
a copy of it, so each starts from the same registry and none sees another.
"""

import os
import shutil
import subprocess

from regmodel import decode_reg_bytes, parse_reg, text_of

TIMEOUT = 300


def wine_env(prefix):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    return env


class Machine:
    """A Wine prefix copied from the pristine one; removed by close()."""

    def __init__(self, pristine, path):
        if os.path.exists(path):
            self.close_prefix(path)
        shutil.copytree(pristine, path, symlinks=True)
        self.path = path

    @staticmethod
    def close_prefix(path):
        subprocess.run(["wineserver", "-k"], env=wine_env(path), capture_output=True)
        shutil.rmtree(path, ignore_errors=True)

    def run(self, args, cwd, check=True):
        """(exit code, standard output bytes, standard error text). The streams
        go through files: the Wine server a program starts outlives it and
        would hold pipes open."""
        name = os.path.basename(self.path)
        out_path, err_path = (os.path.join(cwd, name + ext) for ext in (".out", ".err"))
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            code = subprocess.run(["wine"] + args, cwd=cwd, env=wine_env(self.path),
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=TIMEOUT).returncode
        with open(out_path, "rb") as out, open(err_path, "rb") as err:
            stdout, stderr = out.read(), err.read().decode("cp1252", errors="replace")
        if check and code != 0:
            raise RuntimeError("wine %s exited %d: %s" % (" ".join(args), code, stderr))
        return code, stdout, stderr

    def import_reg(self, path, cwd):
        self.run(["regedit", "/s", path], cwd)

    def export(self, keys, cwd, tag):
        """The model of every key in `keys` with its subtree; a missing key
        adds nothing."""
        model = {}
        for index, key in enumerate(keys):
            out = "%s-export-%d.reg" % (tag, index)
            target = os.path.join(cwd, out)
            if os.path.exists(target):
                os.remove(target)
            self.run(["regedit", "/e", out, key], cwd, check=False)
            if os.path.exists(target):
                with open(target, "rb") as f:
                    text, unicode_file = decode_reg_bytes(f.read())
                model.update(parse_reg(text, unicode_file))
        return model

    def close(self):
        self.close_prefix(self.path)


def make_pristine(path):
    if os.path.exists(path):
        Machine.close_prefix(path)
    env = wine_env(path)
    subprocess.run(["wineboot", "-i"], env=env, capture_output=True, timeout=TIMEOUT)
    subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=TIMEOUT)
    if not os.path.exists(os.path.join(path, "system.reg")):
        raise RuntimeError("wineboot made no prefix in " + path)


def machine_folders(pristine, cwd):
    """The four folder paths of the Wine machine, each ending with "\\"."""
    machine = Machine(pristine, os.path.join(cwd, "folders-prefix"))
    try:
        model = machine.export(
            ["HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion",
             "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion"], cwd, "folders")
    finally:
        machine.close()

    def value(key, name):
        return text_of(model[key.lower()].values[name.lower()].data)

    current = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion"
    windows = value("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion",
                    "SystemRoot")
    return [value(current, "CommonFilesDir") + "\\", value(current, "ProgramFilesDir") + "\\",
            windows + "\\system32\\", windows + "\\"]
