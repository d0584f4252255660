#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs one of them, in one process at low priority.
#   tests/fuzz/run.sh [seconds] [target]     (default: 60 seconds, config_fuzz)
# Targets: config_fuzz (settings files), layout_fuzz, routing_fuzz, view_fuzz (the readers),
# graph_routing_fuzz, graph_registry_fuzz, graph_snapshot_fuzz, graph_args_fuzz (the audio
# graph's routing files, port-ID file, snapshots' names and the scripts' command line).
# Findings land in build-fuzz/findings. Inputs that found faults belong in
# tests/config/fuzz_regressions/ (settings) or tests/fuzz/regressions/<target without _fuzz>/,
# where config_tests, matrix_tests and app_tests replay them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
secs="${1:-60}"
target="${2:-config_fuzz}"
build="$root/build-fuzz"
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target "$target"
corpus="$build/corpus/$target"
mkdir -p "$corpus" "$build/findings"
cp -n "$here/seeds/$target"/* "$corpus"/ 2>/dev/null || true
case "$target" in
  config_fuzz) cp -n "$root/tests/config/fuzz_regressions"/* "$corpus"/ 2>/dev/null || true ;;
  *) cp -n "$here/regressions/${target%_fuzz}"/* "$corpus"/ 2>/dev/null || true ;;
esac
# The shipped layouts seed the layout reader.
[ "$target" = layout_fuzz ] && cp -n "$root/data"/*.wcf "$corpus"/ 2>/dev/null || true
cd "$build/findings"
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
dict=()
[ "$target" = config_fuzz ] || dict=(-dict="$here/readers.dict")
exec nice -n 10 "$build/$target" -max_total_time="$secs" -max_len=65536 -rss_limit_mb=2048 -timeout=5 \
  -print_final_stats=1 "${dict[@]}" "$corpus"
