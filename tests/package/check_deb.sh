#!/bin/sh
# Builds the .deb from a built tree (as `make deb` does) into a scratch
# folder and checks what a Debian 12 machine would get: the control fields,
# the files where GNOME and man look for them, nothing of the tests, and,
# unpacked into a scratch root, a CLI that runs, manual pages that render, and
# a changelog whose latest entry is this version.
# Usage: check_deb.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "check_deb: $*" >&2
    exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb="$work/consulta-solmara_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$work")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = consulta-solmara ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for lib in libc6 libcurl4 libglib2.0-0 libgtkmm-3.0-1v5 libstdc++6; do
    echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/consulta-solmara ./usr/bin/consulta-solmara-cli \
    ./usr/share/applications/org.solmara.ConsultaSolmara.desktop \
    ./usr/share/metainfo/org.solmara.ConsultaSolmara.metainfo.xml \
    ./usr/share/icons/hicolor/48x48/apps/org.solmara.ConsultaSolmara.png \
    ./usr/share/icons/hicolor/scalable/apps/org.solmara.ConsultaSolmara.svg \
    ./usr/share/man/man1/consulta-solmara.1.gz \
    ./usr/share/man/man1/consulta-solmara-cli.1.gz \
    ./usr/share/doc/consulta-solmara/copyright \
    ./usr/share/doc/consulta-solmara/changelog.gz; do
    echo "$files" | grep -qx "$f" || fail "missing $f"
done
if echo "$files" | grep -Eq 'demo-service|_tests|bench|/include/|\.a$'; then
    fail "test or build files packaged: $(echo "$files" | grep -E 'demo-service|_tests|bench|/include/|\.a$')"
fi

dpkg-deb -x "$deb" "$work/root"
[ "$("$work/root/usr/bin/consulta-solmara-cli" --version)" = "consulta-solmara-cli $version" ] ||
    fail "the packaged CLI does not run"
# The charts are a module the CLI loads on demand: the unpacked CLI must find
# its own and draw with it.
echo "$files" | grep -Eq '^\./usr/lib/.*consulta-solmara/modules/consulta-solmara-charts\.so$' ||
    fail "no charts module in: $(echo "$files" | grep /usr/lib/)"
printf '2015010100 - METAR SBGR 010000Z 09010KT CAVOK 25/18 Q1015=\n' > "$work/metar.txt"
"$work/root/usr/bin/consulta-solmara-cli" --entrada "$work/metar.txt" --inicio 2015-01-01 \
    --fim 2015-01-01 --grafico "$work/chart.png" -o /dev/null ||
    fail "the packaged CLI does not draw"
[ "$(head -c 8 "$work/chart.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
    fail "the packaged CLI's chart is not a PNG"
for page in consulta-solmara consulta-solmara-cli; do
    out=$(MANWIDTH=80 man -l "$work/root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man $page: $out"
done
doc="$work/root/usr/share/doc/consulta-solmara"
# A new version needs its own changelog entry.
logged=$(gzip -dc "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$logged" = "$version" ] || fail "the changelog's latest entry is $logged, not $version"
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
grep -q "<release version=\"$version\"" \
    "$work/root/usr/share/metainfo/org.solmara.ConsultaSolmara.metainfo.xml" ||
    fail "the metainfo does not carry version $version"
echo "check_deb: $(basename "$deb") ok"
