#!/bin/sh
# Builds the .deb from a built tree (as `make deb` does) into a scratch
# folder and runs lintian on it as Debian's archive would, the informational
# and pedantic tags shown: any error or warning fails, and so does any
# hardening tag, whatever its level.
# Usage: lintian.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "lintian.sh: $*" >&2
    exit 1
}

command -v lintian >/dev/null || fail "lintian is not installed (tools/install-deps installs it)"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$work/consulta-solmara_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$work")"

# Its exit status then tells only whether lintian ran; the tags are judged
# here. (As root it warns that it should not be, on standard error.)
lintian --fail-on none --display-info --pedantic --tag-display-limit 0 "$deb" \
    >"$work/tags" 2>"$work/lintian.err" ||
    { cat "$work/lintian.err" >&2; fail "lintian did not run"; }
cat "$work/tags"
bad=$(grep -E '^[EW]: |hardening-' "$work/tags" || true)
[ -z "$bad" ] || fail "lintian objects to $(basename "$deb"):
$bad"
echo "lintian.sh: $(basename "$deb"): no error, warning or hardening tag"
