#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layer table (scripts/check-layers.sh), clang-format (.clang-format) over src/, tests/ and
# bench/, then clang-tidy (.clang-tidy) and cppcheck over src/. Prints each finding once as
# "file:line:col: message [check]", then one summary line; fails when there is any finding.
# Usage: scripts/lint.sh [BUILD_DIR] [JOBS]; BUILD_DIR holds compile_commands.json.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-2}

# It needs no build, so a wrong include is refused before anything waits for one.
if ! layers=$(bash scripts/check-layers.sh); then
  [ -z "$layers" ] || echo "$layers"
  echo "lint: includes or links above break the layer table in README.md" >&2
  exit 1
fi

if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: $build/compile_commands.json is missing: configure the build first" >&2
  exit 2
fi

mapfile -t fmt < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 2>/dev/null)
if ! clang-format --dry-run --Werror "${fmt[@]}"; then
  echo "lint: files above are not formatted: run clang-format -i on them" >&2
  exit 1
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

mapfile -t files < <(git ls-files 'src/*.cpp' 2>/dev/null || find src -name '*.cpp' | sort)
printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -I{} sh -c \
  'log="$3/$(echo "$2" | tr / _).tidy"
   clang-tidy -p "$1" --quiet --extra-arg=-Wno-unknown-warning-option "$2" >"$log" 2>&1 ||
     grep -qE "^[^ :]+:[0-9]+:[0-9]+: (warning|error): " "$log" || echo "$2:1:1: error: clang-tidy failed without a finding [lint]" >>"$log"' \
  _ "$build" {} "$out"

cppcheck --enable=warning,performance,portability --std=c++20 --library=qt --inline-suppr --quiet -j "$jobs" \
  -I src --suppress=missingIncludeSystem \
  --template='{file}:{line}:{column}: warning: {message} [cppcheck-{id}]' src 2>"$out/cppcheck.txt" || true

# Headers are reported once per file that includes them: each finding once, paths from here.
findings=$(cat "$out"/*.tidy "$out/cppcheck.txt" |
  grep -E '^[^ :]+:[0-9]+:[0-9]+: (warning|error): ' |
  sed -E -e "s|^$PWD/||" -e 's/ (warning|error): / /' -e 's/,-warnings-as-errors\]/]/' |
  sort -u || true)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "lint: $(echo "$findings" | wc -l) findings in ${#files[@]} files (clang-tidy, cppcheck)"
  exit 1
fi
echo "lint: clean, ${#files[@]} files (clang-tidy, cppcheck)"
