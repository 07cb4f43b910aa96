#!/bin/sh
# Installs the built Debian package into a scratch root with dpkg -x, checks its contents and
# its declared dependencies, and runs orlicon-cli new, show, export and import from there.
# Usage: package_test.sh BUILD_DIR. Exit 77 (skipped) when no package has been built.
set -eu
build=$1
deb=$(ls -t "$build"/orlicon_*.deb 2>/dev/null | head -n 1 || true)
if [ -z "$deb" ]; then
    echo "no package in $build: cmake --build $build --target package"
    exit 77
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/orlicon-package-XXXXXX")
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

dpkg -x "$deb" "$root"
for f in usr/bin/orlicon usr/bin/orlicon-cli usr/bin/kedr-sim \
         usr/lib/orlicon/orlicon usr/lib/orlicon/orlicon-cli usr/lib/orlicon/kedr-sim \
         usr/lib/orlicon/VovOduv.ini \
         usr/share/applications/org.orlicon.Orlicon.desktop \
         usr/share/metainfo/org.orlicon.Orlicon.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/org.orlicon.Orlicon.svg \
         usr/share/man/man1/orlicon.1.gz usr/share/man/man1/orlicon-cli.1.gz \
         usr/share/man/man1/kedr-sim.1.gz; do
    [ -e "$root/$f" ] || fail "$f is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6serialport6 zlib1g libstdc++6; do
    echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
desktop-file-validate "$root/usr/share/applications/org.orlicon.Orlicon.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.orlicon.Orlicon.metainfo.xml" >/dev/null
gzip -dc "$root/usr/share/man/man1/orlicon-cli.1.gz" | grep -q "export" ||
    fail "the man page of orlicon-cli does not show its verbs"

# Run as an installed program: the program's folder is read-only, the user's folder is new.
export HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share"
mkdir -p "$HOME"
chmod -R a-w "$root/usr"
cli="$root/usr/bin/orlicon-cli"
"$cli" --version | grep -q "orlicon-cli" || fail "--version"
"$cli" new -o "$HOME/site.dat" || fail "orlicon-cli new"
"$cli" show "$HOME/site.dat" > "$HOME/show.txt" || fail "orlicon-cli show"
grep -q '"24681357"' "$HOME/show.txt" || fail "show does not dump the configuration"
"$cli" export "$HOME/site.dat" -o "$HOME/site.json" || fail "orlicon-cli export"
"$cli" import "$HOME/site.json" -o "$HOME/back.dat" || fail "orlicon-cli import"
cmp "$HOME/site.dat" "$HOME/back.dat" || fail "export and import changed the file"
if [ "$(id -u)" -ne 0 ]; then
    # (the superuser may write into the read-only folder and keeps using it)
    [ -f "$XDG_DATA_HOME/orlicon/VovOduv.ini" ] || fail "the catalogue was not copied"
    [ -d "$XDG_DATA_HOME/orlicon/Settings" ] || fail "no Settings folder"
fi
echo "package $deb: installed and run from $root"
