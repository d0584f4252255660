#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary DESTDIR, checks what lands where and the metadata, then
# starts the installed program as its menu entry would (data folder, fresh home) on a private X
# server, closes its window like a close box and expects a clean end.
#
#   install_test.sh <build dir> <xwin helper>
set -euo pipefail
build=$1
xwin=$2
prefix=/usr/local
title="Routing Matrix 1: Tarvo"

tmp=$(mktemp -d)
xvfb=""
prog=""
cleanup() {
  [ -n "$prog" ] && kill "$prog" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$tmp/root
DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install"; }

share=$root$prefix/share
for f in bin/tarvo-routing-matrix \
         share/tarvo-routing-matrix/QxRtgCfg.zip \
         share/tarvo-routing-matrix/QxRtgMatrix-EN.pdf \
         share/applications/tarvo-routing-matrix.desktop \
         share/metainfo/com.quorix.tarvo_routing_matrix.metainfo.xml \
         share/icons/hicolor/scalable/apps/tarvo-routing-matrix.svg \
         share/icons/hicolor/48x48/apps/tarvo-routing-matrix.png \
         share/icons/hicolor/256x256/apps/tarvo-routing-matrix.png \
         share/man/man1/tarvo-routing-matrix.1.gz; do
  [ -s "$root$prefix/$f" ] || fail "not installed: $prefix/$f"
done
[ -x "$root$prefix/bin/tarvo-routing-matrix" ] || fail "program not executable"

entry=$share/applications/tarvo-routing-matrix.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate"
appstreamcli validate --no-net "$share/metainfo/com.quorix.tarvo_routing_matrix.metainfo.xml" >"$tmp/as.log" \
  || { cat "$tmp/as.log"; fail "appstreamcli validate"; }

key() { sed -n "s/^$1=//p" "$entry" | head -n1; }
path=$(key Path)
exec_cmd=$(key Exec)
wmclass=$(key StartupWMClass)
[ "$path" = "$prefix/share/tarvo-routing-matrix" ] || fail "Path= is \"$path\", not the installed data folder"
[ "$exec_cmd" = tarvo-routing-matrix ] || fail "Exec= is \"$exec_cmd\""

# A private X server on a display number nobody uses.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=:$(head -n1 "$tmp/display")

home=$tmp/home
mkdir -p "$home" "$tmp/run"
chmod 700 "$tmp/run"
(cd "$root$path" && exec env -u QT_QPA_PLATFORM HOME="$home" XDG_RUNTIME_DIR="$tmp/run" \
   PATH="$root$prefix/bin:$PATH" "$exec_cmd" >"$tmp/out.log" 2>&1) &
prog=$!

win=$("$xwin" find "$title" 60) || { cat "$tmp/out.log"; fail "no window titled \"$title\""; }
user="$home/QUORIX/Tarvo Routing Matrix"
[ -f "$user/matrix_48k~.wcf" ] || fail "the archive in the data folder was not unpacked into $user"

info=$("$xwin" info "$win")
grep -qxF "class $wmclass" <<<"$info" || fail "window class is not StartupWMClass \"$wmclass\": $info"
for size in 48x48 256x256; do
  grep -qx "icon $size" <<<"$info" || fail "window icon lacks $size: $info"
done

"$xwin" close "$win" || fail "cannot send the close request"
for _ in $(seq 300); do kill -0 "$prog" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$prog" 2>/dev/null; then cat "$tmp/out.log"; fail "program still runs 30 s after its window was closed"; fi
rc=0
wait "$prog" || rc=$?
prog=""
[ "$rc" -eq 0 ] || { cat "$tmp/out.log"; fail "program ended with $rc"; }
# Closing writes the view and the last routing; a crash on the way out would not.
for f in matrix_view.cfg "matrix_lrtg~.rtg" "matrix_lrtg_all~.rtg"; do
  [ -f "$user/$f" ] || fail "closing did not write $f"
done
echo "installed program started from $path and ended cleanly"
