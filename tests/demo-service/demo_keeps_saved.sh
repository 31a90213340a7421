#!/bin/sh
# `make demo`'s window must run in a folder that outlives the demo: what the
# user saves from its Save dialog (which opens in the working folder) stays.
# The demo runs from a copy of tools/ with the real stand-in and, in place of
# the window, a program that saves a file in its working folder.
#   demo_keeps_saved.sh SOURCE_DIR DEMO_SERVICE
set -eu
src=$1
service=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/tools" "$root/b/tools/demo-service" "$root/b/app"
cp "$src/tools/demo" "$src/tools/demo-service.sh" "$root/tools/"
ln -s "$service" "$root/b/tools/demo-service/demo-service"
cat > "$root/b/app/consulta-solmara" <<'APP'
#!/bin/sh
pwd > saved.txt
APP
chmod +x "$root/b/app/consulta-solmara"

BUILD=b DISPLAY=:99 "$root/tools/demo" > "$root/demo.out" 2>&1

saved=$(find "$root" -name saved.txt)
if [ -z "$saved" ]; then
    echo "FAIL: the file saved in the demo's working folder is gone"
    cat "$root/demo.out"
    exit 1
fi
case $saved in
    "$root/b/demo/saved.txt") ;;
    *) echo "FAIL: saved in $saved, not under the build folder's demo/"; exit 1 ;;
esac
echo "ok: $saved"
