#!/usr/bin/env bash
# Builds the Debian package and proves that it installs, starts and goes away cleanly on a fresh
# Debian 12: a minimal root made by debootstrap gets the package with apt (so its dependencies
# come from the archive, as on a user's machine), racetimer is started there on the offscreen
# platform for five seconds, then the package is purged and no file of it may remain.
#
#   scripts/package-test.sh
#
# Lintian checks the package first: an error or warning fails the test. The Debian archive is
# the one this machine's apt sources name (/etc/apt/sources.list and sources.list.d).
#
# Needs root (debootstrap, chroot, mount) and the Debian archive. Slow, so not part of
# scripts/test.sh. The minimal root is made once and kept as build-pkg/bookworm-minbase.tar,
# downloaded packages in build-pkg/apt-archives; every run unpacks a fresh root from the tar.
# The package itself is left in build-pkg/package/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
    echo "package-test.sh needs root: it runs debootstrap, chroot and mount" >&2
    exit 1
fi

scripts/install-deps.sh package
if ! command -v debootstrap >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
fi

out=$PWD/build-pkg
mkdir -p "$out/package" "$out/apt-archives/partial"

step() { printf '\n== %s\n' "$*"; }
fail() {
    echo "package test FAILED: $*" >&2
    exit 1
}

# Every "deb" source of this machine as "URI SUITE COMPONENT...": the one-line lists and the
# deb822 .sources files, without comments, options and disabled entries.
apt_sources() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" { $1 = ""; print substr($0, 2) }'
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk '
            function flush(  n, m, i, j, u, s) {
                if (field["types"] ~ /(^| )deb( |$)/ && tolower(field["enabled"]) !~ /^ *no *$/) {
                    n = split(field["uris"], u, " ")
                    m = split(field["suites"], s, " ")
                    for (i = 1; i <= n; i++)
                        for (j = 1; j <= m; j++)
                            print u[i], s[j], field["components"]
                }
                delete field
                key = ""
            }
            /^#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]/ { if (key != "") field[key] = field[key] " " $0; next }
            {
                colon = index($0, ":")
                key = tolower(substr($0, 1, colon - 1))
                field[key] = substr($0, colon + 1)
            }
            END { flush() }
        ' "$f" | awk '{ $1 = $1; print }'
    done
}
# Debian 12 from the archive this machine uses, with its updates and security fixes.
sources=$(apt_sources | awk '$2 ~ /^bookworm(-updates|-security|\/updates)?$/' | sort -u)
mirror=$(awk '$2 == "bookworm" { print $1; exit }' <<<"$sources")
[ -n "$mirror" ] || fail "no Debian 12 (bookworm) archive among this machine's apt sources"

step "build the package"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate packaging/racetimer.desktop
fi
cmake -S . -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRACETIMER_BUILD_TESTS=OFF -DRACETIMER_BUILD_BENCH=OFF >/dev/null
cmake --build "$out/build" -j2 --target racetimer
rm -f "$out"/package/racetimer_*.deb
cpack --config "$out/build/CPackConfig.cmake" -B "$out/package" >/dev/null
debs=("$out"/package/racetimer_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single racetimer_*.deb"
deb=${debs[0]}
dpkg-deb --field "$deb" Package Version Architecture Installed-Size Depends Recommends Suggests
# Real-time priority without a limits file comes from RealtimeKit where it is installed.
dpkg-deb --field "$deb" Recommends | grep -qw rtkit || fail "the package does not recommend rtkit"
dpkg-deb --contents "$deb"

step "lintian"
lintian --display-info --fail-on error,warning "$deb" || fail "lintian has objections"

step "fresh Debian 12 root"
cache=$out/bookworm-minbase.tar
if [ ! -s "$cache" ]; then
    boot=$(mktemp -d "$out/debootstrap.XXXXXX")
    debootstrap --variant=minbase bookworm "$boot" "$mirror"
    tar -C "$boot" -cf "$cache.part" .
    mv "$cache.part" "$cache"
    # --one-file-system: never follow a mount that debootstrap might have left behind.
    rm -rf --one-file-system "$boot"
fi
root=$(mktemp -d "$out/root.XXXXXX")
cleanup() {
    for m in "$root/var/cache/apt/archives" "$root/dev/pts" "$root/proc"; do
        if mountpoint -q "$m"; then umount "$m"; fi
    done
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT
tar -C "$root" -xf "$cache"
cp /etc/resolv.conf "$root/etc/resolv.conf"
awk '{ print "deb", $1, $2, "main" }' <<<"$sources" >"$root/etc/apt/sources.list"
# No service is started inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# The program probes the serial ports at start: the root must hold no serial device, so that
# nothing here ever touches this machine's ports (one of them is the system console).
rm -f "$root"/dev/ttyS* "$root"/dev/ttyUSB* "$root"/dev/ttyACM*
mount -t proc proc "$root/proc"
# A private pseudo-terminal instance for dpkg's log, not this machine's terminals.
mkdir -p "$root/dev/pts"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
mount --bind "$out/apt-archives" "$root/var/cache/apt/archives"

in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
# The shared download folder belongs to this machine's root, not to the root's _apt user.
apt_in_root() {
    in_root apt-get -q -o APT::Sandbox::User=root "$@"
}

step "install with apt (dependencies from the archive, no recommended packages)"
cp "$deb" "$root/tmp/racetimer.deb"
apt_in_root update
apt_in_root install -y --no-install-recommends /tmp/racetimer.deb
for f in /usr/bin/racetimer /usr/share/racetimer/racetimer-hilfe.html \
    /usr/share/racetimer/uno_bridge.py /usr/share/applications/racetimer.desktop \
    /usr/share/icons/hicolor/scalable/apps/racetimer.svg /usr/share/doc/racetimer/copyright \
    /usr/share/doc/racetimer/changelog.Debian.gz /usr/share/man/man1/racetimer.1.gz \
    /usr/share/man/de/man1/racetimer.1.gz; do
    [ -f "$root$f" ] || fail "$f is not installed"
done
if in_root ldd /usr/bin/racetimer | grep 'not found'; then
    fail "libraries missing"
fi

step "start racetimer offscreen for 5 s"
# QT_DEBUG_PLUGINS shows which plugins load: the SVG icon engine must be among them.
set +e
in_root sh -c 'mkdir -p /root/run && cd /root/run &&
    QT_QPA_PLATFORM=offscreen QT_DEBUG_PLUGINS=1 timeout 5 racetimer' >"$out/run.log" 2>&1
rc=$?
set -e
# What the program itself printed, without the plugin loader's report.
grep -Ev '^[[:space:]{}]|^$|qt\.core\.(library|plugin)|QFactoryLoader' "$out/run.log" | tail -20 ||
    true
[ $rc -eq 124 ] || fail "racetimer ended with exit code $rc before the timeout (log: $out/run.log)"
grep -q 'iconengines/libqsvgicon.so' "$out/run.log" ||
    fail "the SVG icon engine did not load (log: $out/run.log)"
if grep -E 'Cannot load library|cannot open shared object|Could not (load|find)' "$out/run.log"; then
    fail "a plugin or library failed to load (log: $out/run.log)"
fi
echo "racetimer ran until the timeout (exit code 124)"

step "purge"
apt_in_root remove --purge -y racetimer
if in_root dpkg-query -W -f='${Status}\n' racetimer 2>/dev/null | grep -q .; then
    fail "dpkg still knows racetimer: $(in_root dpkg-query -W -f='${Status}' racetimer)"
fi
left=0
while read -r path; do
    path=${path#.}
    [ -n "$path" ] || continue
    if [ -e "$root$path" ] || [ -L "$root$path" ]; then
        echo "left behind: $path" >&2
        left=1
    fi
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$')
# Anything else named after the program, outside the user's home and the temp folder.
stray=$(cd "$root" && find . -xdev \( -path ./root -o -path ./tmp -o -path ./proc \) -prune -o \
    -name '*racetimer*' -print)
if [ -n "$stray" ]; then
    echo "left behind: $stray" >&2
    left=1
fi
[ $left -eq 0 ] || fail "files of the package remain after the purge"

step "package test passed: $(basename "$deb") installs, runs and purges cleanly"
