#!/bin/sh
# Installs the Debian package with dpkg -i, builds a setup script that says
# no more than "!include Kalvoren.nsh" with makensis and the program from the
# PATH, and removes the package again with dpkg -r.
#
# Usage: install_deb.sh DEB WORK
#
# The machine itself is left as it was: everything happens in a chroot on an
# overlay of the machine's own root, in a mount namespace of its own, so the
# packages dpkg checks the dependencies against are this machine's. That
# needs root. Where the overlay cannot be made (a container without the
# right to mount), the package is installed on the machine itself and removed
# afterwards, but only under CI (a fresh machine, CI set) as root. Otherwise
# the test is skipped (exit 77).
set -eu
deb=$(readlink -f "$1")
work=$2
mkdir -p "$work"
work=$(readlink -f "$work")

# The checks, run as root in the system to test (/ of the chroot or the
# machine); the package file is at $1 there.
checks() {
  cat <<'EOF'
set -eu
if dpkg-query -W -f='${Status}' kalvoren 2>/dev/null | grep -q 'install ok installed'; then
  echo "FAIL: kalvoren is installed already; the test needs a system without it"
  exit 1
fi
dpkg -i "$1"
build=$(mktemp -d)
cd "$build"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kalvoren Package]\r\n"Installed"="by dpkg"\r\n' >app.reg
cat >setup.nsi <<'NSI'
Unicode true
Name "package test"
OutFile "package-test.exe"
RequestExecutionLevel user
!include Kalvoren.nsh
Section
!insertmacro KalvorenImport "app.reg" ""
SectionEnd
NSI
makensis -V2 -WX setup.nsi
test -s package-test.exe
kalvoren --version
test -s /usr/share/man/man1/kalvoren.1.gz
cd /
rm -rf "$build"
dpkg -r kalvoren
for file in /usr/bin/kalvoren /usr/share/nsis/Include/Kalvoren.nsh /usr/share/man/man1/kalvoren.1.gz; do
  if [ -e "$file" ]; then
    echo "FAIL: $file is left after dpkg -r"
    exit 1
  fi
done
echo "installed, built with a plain !include, removed"
EOF
}

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package is not installed (skipped)"
  exit 77
fi

# In a private mount namespace: a tmpfs for the overlay's changes, the
# overlay of / on top of which the chroot runs; all of it goes with the
# namespace. Exit 99: no overlay could be mounted.
overlay_script=$(cat <<EOF
set -eu
mount -t tmpfs tmpfs '$work' || exit 99
mkdir '$work/changes' '$work/scratch' '$work/root'
mount -t overlay overlay -o lowerdir=/,upperdir='$work/changes',workdir='$work/scratch' \\
  '$work/root' || exit 99
mount --bind /dev '$work/root/dev' || exit 99
mount -t proc proc '$work/root/proc' || exit 99
mkdir -p '$work/root/tmp'
cp '$deb' '$work/root/tmp/package.deb'
echo "installing into an overlay of this machine (the machine is not changed)"
chroot '$work/root' sh -c "\$1" checks /tmp/package.deb
EOF
)
status=0
unshare --mount --propagation private sh -c "$overlay_script" overlay "$(checks)" || status=$?
if [ "$status" -ne 99 ]; then
  exit "$status"
fi

if [ -z "${CI:-}" ]; then
  echo "no overlay can be mounted here and CI is not set: the package is not installed (skipped)"
  exit 77
fi
echo "no overlay can be mounted: installing on this CI machine, and removing afterwards"
trap 'dpkg -r kalvoren >/dev/null 2>&1 || true' EXIT
sh -c "$(checks)" checks "$deb"
