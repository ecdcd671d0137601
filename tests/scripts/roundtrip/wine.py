"""Fresh Wine machines for the round trip, 32-bit or 64-bit.

One pristine prefix of each kind is made per test run; every side of every
case works in a copy of it, so each starts from the same registry and none
sees another. Programs run with the ordinary "wine" command, which starts
32-bit programs; a 64-bit machine's registry editor is the 64-bit one,
started with the 64-bit loader, so that it imports and exports both views.
"""

import os
import shutil
import subprocess

from regmodel import decode_reg_bytes, parse_reg, text_of

TIMEOUT = 300
WIN32, WIN64 = "win32", "win64"


def wine_env(prefix, arch=WIN32):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, WINEARCH=arch, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    return env


def wine64_loader():
    """The 64-bit loader of the wine64 package, or None without it. The
    "wine" command prefers the 32-bit loader even in a 64-bit prefix."""
    found = shutil.which("wine64")
    if found:
        return found
    for folder in ("/usr/lib/wine", "/usr/lib/x86_64-linux-gnu/wine", "/usr/lib64/wine"):
        candidate = os.path.join(folder, "wine64")
        if os.access(candidate, os.X_OK):
            return candidate
    return None


class Machine:
    """A Wine prefix copied from the pristine one; removed by close()."""

    def __init__(self, pristine, path, arch=WIN32):
        if os.path.exists(path):
            self.close_prefix(path)
        shutil.copytree(pristine, path, symlinks=True)
        self.path = path
        self.arch = arch
        self.editor_loader = wine64_loader() if arch == WIN64 else "wine"

    @staticmethod
    def close_prefix(path):
        subprocess.run(["wineserver", "-k"], env=wine_env(path), capture_output=True)
        shutil.rmtree(path, ignore_errors=True)

    def settle(self):
        """Waits until the Wine server has ended and so written the registry
        files, which programs reading the prefix directly see."""
        subprocess.run(["wineserver", "-w"], env=wine_env(self.path, self.arch),
                       capture_output=True, timeout=TIMEOUT)

    def run(self, args, cwd, check=True, loader="wine"):
        """(exit code, standard output bytes, standard error text). The streams
        go through files: the Wine server a program starts outlives it and
        would hold pipes open. A program whose connection to the Wine server
        broke, or that failed without a word (both of which a heavily loaded
        machine sees now and then, the 64-bit registry editor most), is
        started again, twice at most: every program run here may run twice."""
        for _ in range(3):
            code, stdout, stderr = self._run_once(args, cwd, loader)
            if code == 0 or ("wine client error" not in stderr and stderr.strip()):
                break
        if check and code != 0:
            raise RuntimeError("wine %s exited %d: %s" % (" ".join(args), code, stderr))
        return code, stdout, stderr

    def _run_once(self, args, cwd, loader):
        name = os.path.basename(self.path)
        out_path, err_path = (os.path.join(cwd, name + ext) for ext in (".out", ".err"))
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            code = subprocess.run([loader] + args, cwd=cwd, env=wine_env(self.path, self.arch),
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=TIMEOUT).returncode
        with open(out_path, "rb") as out, open(err_path, "rb") as err:
            stdout, stderr = out.read(), err.read().decode("cp1252", errors="replace")
        return code, stdout, stderr

    def import_reg(self, path, cwd):
        self.run(["regedit", "/s", path], cwd, loader=self.editor_loader)

    def export(self, keys, cwd, tag):
        """The model of every key in `keys` with its subtree; a missing key
        adds nothing."""
        model = {}
        for index, key in enumerate(keys):
            out = "%s-export-%d.reg" % (tag, index)
            target = os.path.join(cwd, out)
            if os.path.exists(target):
                os.remove(target)
            self.run(["regedit", "/e", out, key], cwd, check=False, loader=self.editor_loader)
            if os.path.exists(target):
                with open(target, "rb") as f:
                    text, unicode_file = decode_reg_bytes(f.read())
                model.update(parse_reg(text, unicode_file))
        return model

    def close(self):
        self.close_prefix(self.path)


def make_pristine(path, arch=WIN32):
    if os.path.exists(path):
        Machine.close_prefix(path)
    if arch == WIN64 and wine64_loader() is None:
        raise RuntimeError("the 64-bit Wine loader is missing: scripts/install-deps installs wine64")
    env = wine_env(path, arch)
    subprocess.run(["wineboot", "-i"], env=env, capture_output=True, timeout=TIMEOUT)
    subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=TIMEOUT)
    if not os.path.exists(os.path.join(path, "system.reg")):
        raise RuntimeError("wineboot made no prefix in " + path)


def machine_folders(pristine, cwd, arch=WIN32):
    """The folder paths of the Wine machine, each ending with "\\": common
    and program files, system and Windows folders, and on a 64-bit machine
    the "(x86)" folders too."""
    machine = Machine(pristine, os.path.join(cwd, "folders-prefix"), arch)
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
    names = ["CommonFilesDir", "ProgramFilesDir"]
    if arch == WIN64:
        names += ["CommonFilesDir (x86)", "ProgramFilesDir (x86)"]
    return [value(current, name) + "\\" for name in names] + [windows + "\\system32\\",
                                                              windows + "\\"]
