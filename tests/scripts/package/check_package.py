#!/usr/bin/env python3
"""What the packages hold.

  check_package.py deb PACKAGE SOURCE_DIR
      the Debian package: its name, fields and dependencies, the program
      (stripped), the header, the man page and the documents, each where
      it belongs and the header and documents as in the source tree, the
      man page and the changelog compressed; lintian reports no error or
      warning on it.
  check_package.py zip PACKAGE SOURCE_DIR WORK
      the Windows zip: exactly the two programs, Include/Kalvoren.nsh and
      the documents; kalvoren.exe stripped, with the project's version in
      its version information (read by makensis with !getdllversion).
  check_package.py manpage MANPAGE PROGRAM README
      the man page has an entry for every option of the program's usage
      text and for every exit code of the README's table, and groff finds
      nothing to warn about.
"""

import gzip
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import zipfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def project_version(source_dir):
    with open(os.path.join(source_dir, "CMakeLists.txt")) as f:
        return re.search(r"project\(kalvoren VERSION (\d+)\.(\d+)", f.read()).groups()


def source_bytes(source_dir, relative):
    with open(os.path.join(source_dir, relative), "rb") as f:
        return f.read()


def check_deb(package, source_dir):
    major, minor = project_version(source_dir)
    check(os.path.basename(package) == "kalvoren_%s.%s-1_amd64.deb" % (major, minor),
          "package file name: " + os.path.basename(package))

    def field(name):
        return subprocess.run(["dpkg-deb", "-f", package, name], capture_output=True,
                              text=True, check=True).stdout.strip()

    check(field("Package") == "kalvoren", "Package: " + field("Package"))
    check(field("Version") == "%s.%s-1" % (major, minor), "Version: " + field("Version"))
    # A summary line, then a long description of several lines that each
    # fit 80 columns.
    description = field("Description").split("\n")
    check(len(description) > 3 and all(len(line) <= 80 for line in description),
          "Description: %r" % description)
    check(field("Architecture") == "amd64", "Architecture: " + field("Architecture"))
    depends = field("Depends")
    for library in ("libc6", "libstdc++6"):
        check(re.search(r"\b%s \(>= " % re.escape(library), depends),
              "Depends names no %s with its version: %r" % (library, depends))
    check("nsis" in field("Recommends"), "Recommends: " + field("Recommends"))

    listed = subprocess.run(["dpkg-deb", "-c", package], capture_output=True, text=True,
                            check=True).stdout
    for path in ("./usr/bin/kalvoren", "./usr/share/nsis/Include/Kalvoren.nsh",
                 "./usr/share/man/man1/kalvoren.1.gz", "./usr/share/doc/kalvoren/README.md",
                 "./usr/share/doc/kalvoren/copyright",
                 "./usr/share/doc/kalvoren/changelog.Debian.gz"):
        check(re.search(r" %s$" % re.escape(path), listed, re.MULTILINE),
              "dpkg-deb -c lists no " + path)
    check(re.search(r"^-rwxr-xr-x root/root .* \./usr/bin/kalvoren$", listed, re.MULTILINE),
          "the program is no executable of root's:\n" + listed)

    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], capture_output=True,
                          check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        def member(path):
            return tar.extractfile(path).read()

        check(member("./usr/share/nsis/Include/Kalvoren.nsh")
              == source_bytes(source_dir, "nsis/Kalvoren.nsh"), "the header differs")
        check(member("./usr/share/doc/kalvoren/README.md")
              == source_bytes(source_dir, "README.md"), "the README differs")
        check(member("./usr/share/doc/kalvoren/copyright")
              == source_bytes(source_dir, "LICENSE"), "the licence text differs")
        program = member("./usr/bin/kalvoren")
        # The changelog's newest entry is the package's version.
        changelog = gzip.decompress(member("./usr/share/doc/kalvoren/changelog.Debian.gz"))
        check(changelog.startswith(b"kalvoren (%s.%s-1) " % (major.encode(), minor.encode())),
              "the changelog begins: %r" % changelog[:40])
    check(program.startswith(b"\x7fELF"), "the program is no ELF file")
    # A stripped ELF file has no symbol table section, whose name is the
    # string ".symtab" in the section name table.
    check(b".symtab" not in program, "the program is not stripped")

    # Errors and warnings only: its informational tags are no faults.
    linted = subprocess.run(["lintian", "--fail-on", "error,warning", package],
                            capture_output=True, text=True)
    tags = [line for line in linted.stdout.splitlines() if re.match(r"[EW]: ", line)]
    check(linted.returncode == 0 and not tags,
          "lintian reports (exit %d):\n%s%s" % (linted.returncode, linted.stdout, linted.stderr))


def pe_symbols(exe):
    """(number of COFF symbols, the symbol table's offset) of a PE file."""
    pe_offset = struct.unpack_from("<I", exe, 0x3C)[0]
    check(exe[pe_offset:pe_offset + 4] == b"PE\0\0", "kalvoren.exe is no PE file")
    pointer, count = struct.unpack_from("<II", exe, pe_offset + 4 + 8)
    return count, pointer


def check_zip(package, source_dir, work):
    major, minor = project_version(source_dir)
    check(os.path.basename(package) == "kalvoren-%s.%s-win32.zip" % (major, minor),
          "package file name: " + os.path.basename(package))
    examples = sorted("Docs/Kalvoren/examples/" + name
                      for name in os.listdir(os.path.join(source_dir, "examples"))
                      if name.endswith(".reg"))
    expected = sorted(["kalvoren.exe", "kalvoren-menu.exe", "Include/Kalvoren.nsh",
                       "Docs/Kalvoren/README.md", "Docs/Kalvoren/LICENSE.txt"] + examples)
    with zipfile.ZipFile(package) as z:
        files = sorted(n for n in z.namelist() if not n.endswith("/"))
        check(files == expected, "the zip holds %r, not %r" % (files, expected))
        contents = {name: z.read(name) for name in files}
    check(contents.get("Include/Kalvoren.nsh") == source_bytes(source_dir, "nsis/Kalvoren.nsh"),
          "the header differs")
    check(contents.get("Docs/Kalvoren/LICENSE.txt") == source_bytes(source_dir, "LICENSE"),
          "the licence text differs")
    exe = contents.get("kalvoren.exe", b"")
    if not exe:
        return
    check(pe_symbols(exe) == (0, 0), "kalvoren.exe is not stripped")

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, "kalvoren.exe"), "wb") as f:
        f.write(exe)
    with open(os.path.join(work, "version.nsi"), "w") as f:
        f.write('!getdllversion "kalvoren.exe" KV_\n'
                '!echo "version=${KV_1}.${KV_2}.${KV_3}.${KV_4}"\n'
                'OutFile "version.exe"\nRequestExecutionLevel user\nSection\nSectionEnd\n')
    ran = subprocess.run(["makensis", "-V4", "version.nsi"], cwd=work, capture_output=True,
                         text=True, errors="replace")
    wanted = "version=%s.%s.0.0" % (major, minor)
    check(ran.returncode == 0 and wanted in ran.stdout,
          "!getdllversion does not read %s from kalvoren.exe:\n%s%s"
          % (wanted, ran.stdout[-2000:], ran.stderr))
    shutil.rmtree(work, ignore_errors=True)


def check_manpage(manpage, program, readme):
    with open(manpage) as f:
        page = f.read()
    usage = subprocess.run([program], capture_output=True, text=True,
                           errors="replace").stderr
    options = re.findall(r"^\t(-\S+|@\S+|--\S+)\s", usage, re.MULTILINE)
    check(len(options) > 5, "no options found in the usage text:\n" + usage)
    for option in options:
        # An entry: ".B -r" or ".BI -o ..." or ".BI @ file", dashes as "\-".
        troff = option.replace("-", "\\-")
        entry = re.compile(r'^\.(B|BI|BR) "?%s' % re.escape(troff).replace("@", "@ ?"),
                           re.MULTILINE)
        check(entry.search(page), "the man page has no entry for " + option)
    # Every exit code of the README's table, ".B 3" or ".BR 3 \", \" 4".
    with open(readme) as f:
        codes = re.findall(r"^\| (\d+) \|", f.read(), re.MULTILINE)
    check(len(codes) > 5, "no exit codes found in the README")
    status = page[page.index(".SH EXIT STATUS"):]
    status = status[:status.index("\n.SH ")]
    listed = re.findall(r"^\.BR? (\d+)(?: \"?, \"? (\d+))?", status, re.MULTILINE)
    listed = {code for pair in listed for code in pair if code}
    check(listed == set(codes),
          "the man page lists the exit codes %s, the README %s" % (sorted(listed), codes))
    warned = subprocess.run(["groff", "-man", "-ww", "-z", manpage], capture_output=True,
                            text=True)
    check(warned.returncode == 0 and not warned.stderr, "groff warns: " + warned.stderr)


def main(argv):
    if len(argv) == 4 and argv[1] == "deb":
        check_deb(os.path.abspath(argv[2]), argv[3])
    elif len(argv) == 5 and argv[1] == "zip":
        check_zip(os.path.abspath(argv[2]), argv[3], argv[4])
    elif len(argv) == 5 and argv[1] == "manpage":
        check_manpage(argv[2], argv[3], argv[4])
    else:
        sys.stderr.write(__doc__)
        return 2
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
