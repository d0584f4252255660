#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package as `make package` does and checks its file list, the dependencies
# computed from the binary, the entry's data folder and the AppStream tree.
#
#   package_test.sh <build dir>
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack --config CPackConfig.cmake -B "$tmp" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack"; }
debs=("$tmp"/tarvo-routing-matrix_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, got: ${debs[*]}"
deb=${debs[0]}

# Exactly these files, nothing of the tests or benchmarks.
expected="./usr/bin/tarvo-routing-matrix
./usr/share/applications/tarvo-routing-matrix.desktop
./usr/share/icons/hicolor/256x256/apps/tarvo-routing-matrix.png
./usr/share/icons/hicolor/48x48/apps/tarvo-routing-matrix.png
./usr/share/icons/hicolor/scalable/apps/tarvo-routing-matrix.svg
./usr/share/man/man1/tarvo-routing-matrix.1.gz
./usr/share/metainfo/com.quorix.tarvo_routing_matrix.metainfo.xml
./usr/share/tarvo-routing-matrix/QxRtgCfg.zip
./usr/share/tarvo-routing-matrix/QxRtgMatrix-EN.pdf"
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
[ "$actual" = "$expected" ] || { diff <(echo "$expected") <(echo "$actual") >&2 || true; fail "package file list"; }

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libzip4; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
if grep -qE "libgtest|libbenchmark|libqt6test|libqt6svg" <<<"$depends"; then fail "Depends names a build-only library: $depends"; fi

mkdir "$tmp/x"
dpkg-deb -x "$deb" "$tmp/x"
grep -qx "Path=/usr/share/tarvo-routing-matrix" "$tmp/x/usr/share/applications/tarvo-routing-matrix.desktop" \
  || fail "the packaged entry does not start in /usr/share/tarvo-routing-matrix"
appstreamcli validate-tree --no-net "$tmp/x" >"$tmp/as.log" 2>&1 || { cat "$tmp/as.log"; fail "appstreamcli validate-tree"; }
echo "$(basename "$deb"): Depends: $depends"
