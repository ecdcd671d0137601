"""The uninstall half of the round trip.

Before the install, the machine gets data of its own where the file's data
will go: a value beside the file's values in one of its keys, and a key with
a value among the parents of the file's keys (one between two keys the file
names when there is one, since the uninstall file removes such keys when
empty). The keys compared are exported, the script installed, the uninstaller
built from the -un file run, and the same keys exported again: both exports
must be equal, so everything the install wrote is gone and the machine's own
data survived. Two things are outside what the uninstall file can do, as the
tool documents: keys above the topmost key of a branch, which the install
may create, stay (so of the parent only its own values are compared), and a
key that existed empty before the install is removed (counted, allowed).
"""

import os

PRE_EXISTING = "KalvorenPreexisting"


def _ancestors(key):
    parts = key.split("\\")
    return ["\\".join(parts[:i]) for i in range(len(parts) - 1, 1, -1)]


def seed_keys(named, deleted):
    """(key for a sibling value, key among the parents) for the keys the
    file writes into (`named`) and those it deletes (`deleted`)."""
    lowered = {k.lower() for k in named}

    def under_deleted(key):
        return any(key.lower() == d.lower() or key.lower().startswith(d.lower() + "\\")
                   for d in deleted)

    usable = [k for k in named if not under_deleted(k)]
    if not usable:
        return None, None
    between = [a for k in usable for a in _ancestors(k)
               if a.lower() not in lowered and not under_deleted(a)
               and any(b.lower() in lowered for b in _ancestors(a))]
    parent = between[0] if between else (_ancestors(usable[0]) or [None])[0]
    return usable[0], parent


def seed_reg(sibling_key, parent_key):
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key in (sibling_key, parent_key):
        if key:
            lines += ["[%s]" % key, '"%s"="kept"' % PRE_EXISTING, ""]
    return ("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-16-le")


INSTALLER = """Name "roundtrip"
OutFile "installer.exe"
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


EMPTY_BEFORE = "key that was empty before the install is removed by the uninstaller"


def differences(before, after, allowed):
    """What differs between two models, one line each; the allowed kinds are
    counted in `allowed`."""
    out = []
    for path in sorted(set(before) | set(after)):
        if path not in after:
            empty = not before[path].values and not any(
                other.startswith(path + "\\") for other in before)
            if empty:
                allowed[EMPTY_BEFORE] = allowed.get(EMPTY_BEFORE, 0) + 1
            else:
                out.append("key lost: " + before[path].path)
            continue
        if path not in before:
            out.append("key left behind: " + after[path].path)
            continue
        old, new = before[path].values, after[path].values
        for name in sorted(set(old) | set(new)):
            if name not in new:
                out.append("%s: value %r lost" % (before[path].path, name))
            elif name not in old:
                out.append("%s: value %r left behind" % (after[path].path, name))
            elif (old[name].type, old[name].data) != (new[name].type, new[name].data):
                out.append("%s: value %r changed from %s to %s" % (
                    before[path].path, name, old[name].describe(), new[name].describe()))
    return out


def round_trip(machine, work, keys, seeds, script, uninstall, build):
    """Seeds the machine, installs `script`, runs the uninstaller of
    `uninstall`; returns the failures. `build(machine, cwd, script, nsi)`
    compiles the installer and runs it."""
    sibling_key, parent_key = seeds
    compared = list(keys) + ([parent_key] if parent_key else [])
    with open(os.path.join(work, "seed.reg"), "wb") as f:
        f.write(seed_reg(sibling_key, parent_key))
    machine.import_reg("seed.reg", work)

    def region(model):
        # The file's keys with their trees, and the parent's own values.
        tops = [k.lower() for k in keys]
        return {p: k for p, k in model.items()
                if (parent_key and p == parent_key.lower())
                or any(p == t or p.startswith(t + "\\") for t in tops)}

    before = region(machine.export(compared, work, "before"))
    with open(os.path.join(work, "uninstall.nsh"), "wb") as f:
        f.write(uninstall)
    build(machine, work, script, INSTALLER)
    machine.run(["uninstall.exe", "_?=Z:" + work.replace("/", "\\")], work)
    after = region(machine.export(compared, work, "after"))
    allowed = {}
    failures = ["after uninstalling, " + d for d in differences(before, after, allowed)]
    for kind, count in sorted(allowed.items()):
        print("allowed: %d x %s" % (count, kind))
    for key in (sibling_key, parent_key):
        if key and PRE_EXISTING.lower() not in before.get(key.lower(), _NoKey).values:
            failures.append("the machine's own value in %s was not there before" % key)
    print("uninstall: seeded %s and %s; %d keys compared" % (sibling_key, parent_key,
                                                             len(before)))
    return failures


class _NoKey:
    values = {}
