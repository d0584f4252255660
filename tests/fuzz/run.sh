#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs one of them.
#   tests/fuzz/run.sh [seconds] [target]     (default: 60 seconds, config_fuzz)
# Findings land in build-fuzz/findings; inputs that found faults belong in
# tests/config/fuzz_regressions/ where config_tests replays them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
secs="${1:-60}"
target="${2:-config_fuzz}"
build="$root/build-fuzz"
command -v clang++ >/dev/null || { echo "clang++ not found; fuzz targets need clang with libFuzzer" >&2; exit 1; }
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target "$target"
corpus="$build/corpus/$target"
mkdir -p "$corpus" "$build/findings"
cp -n "$here/seeds/$target"/* "$corpus"/ 2>/dev/null || true
cp -n "$root/tests/config/fuzz_regressions"/* "$corpus"/ 2>/dev/null || true
cd "$build/findings"
nice -n 10 "$build/$target" -max_total_time="$secs" -jobs=1 -workers=1 -max_len=65536 \
  -rss_limit_mb=2048 -timeout=10 "$corpus"
