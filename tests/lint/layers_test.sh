#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-layers.sh on throwaway trees: a tree that keeps to its table passes, and each way of
# breaking the table is named on its own line, with nothing else named.
#
#   layers_test.sh <check-layers.sh>
set -euo pipefail
script=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Four layers: app on everything, out on base and one header of grid, grid on base, base alone.
make_tree() {
  local root=$1
  mkdir -p "$root/scripts" "$root/src"/{app,out,grid,base}
  cp "$script" "$root/scripts/check-layers.sh"
  cat >"$root/README.md" <<'EOF'
# Tree

### The layers

| folder | builds | may include | holds |
|---|---|---|---|
| `app/` | `tarvo_app`, the program | every folder below | the window |
| `out/` | `tarvo_out` | `base/`, and of the grid `grid/Face.h` only (`tarvo_face`); QtGui | the exports |
| `grid/` | `tarvo_grid`, `tarvo_face` (the interface alone) | `base/` | the grid |
| `base/` | `tarvo_base` | Qt only | helpers |

Prose after the table.

## Next
EOF
  printf '%s\n' '#include "Main.h"' '#include "out/Out.h"' '#include "grid/Grid.h"' \
    '#include "base/Base.h"' '#include <QString>' >"$root/src/app/Main.cpp"
  printf '%s\n' '#pragma once' >"$root/src/app/Main.h"
  printf '%s\n' '#include "Out.h"' '#include "out/Out.h"' '  #  include "grid/Face.h"' \
    '#include "base/Base.h"' >"$root/src/out/Out.cpp"
  printf '%s\n' '#pragma once' >"$root/src/out/Out.h"
  printf '%s\n' '#pragma once' '#include "Face.h"' '#include "base/Base.h"' >"$root/src/grid/Grid.h"
  printf '%s\n' '#pragma once' >"$root/src/grid/Face.h"
  printf '%s\n' '#pragma once' '#include <QString>' '// #include "app/Main.h"' >"$root/src/base/Base.h"
  printf '%s\n' 'add_library(tarvo_app STATIC Main.cpp)' \
    'target_link_libraries(tarvo_app PUBLIC tarvo_out tarvo_grid' '  PRIVATE tarvo_base Qt6::Widgets)' \
    >"$root/src/app/CMakeLists.txt"
  printf '%s\n' 'add_library(tarvo_out STATIC Out.cpp)' \
    'target_link_libraries(tarvo_out PUBLIC tarvo_face # not tarvo_grid' '  tarvo_base)' \
    >"$root/src/out/CMakeLists.txt"
  printf '%s\n' 'add_library(tarvo_face INTERFACE)' 'add_library(tarvo_grid STATIC Grid.cpp)' \
    'target_link_libraries(tarvo_grid PUBLIC tarvo_face tarvo_base)' >"$root/src/grid/CMakeLists.txt"
  printf '%s\n' 'add_library(tarvo_base STATIC Base.cpp)' 'target_link_libraries(tarvo_base PUBLIC Qt6::Core)' \
    >"$root/src/base/CMakeLists.txt"
}

# Appends a line (\n for more) to a file of the tree; @L@ in an expected offence is its last line.
append() { printf '%b\n' "$2" >>"$1"; L=$(wc -l <"$1"); }

# check NAME CHANGE EXPECTED RC: CHANGE, run in a good tree, makes the script exit with RC and
# print EXPECTED as its only offence (nothing for 0; for 2, the line it ends with on stderr).
check() {
  local name=$1 change=$2 expected=$3 rc=$4 root="$tmp/${1// /_}" out got summary
  make_tree "$root"
  L=
  cd "$root"
  eval "$change" || fail "$name: the change failed"
  cd "$tmp"
  expected=${expected//@L@/$L}
  got=0
  out=$(bash "$root/scripts/check-layers.sh" 2>"$root.err") || got=$?
  [ "$got" = "$rc" ] || fail "$name: exit $got, expected $rc: $out $(cat "$root.err")"
  case $rc in
    0) summary='layers: clean, 7 files and 4 layers as the table in README.md says' ;;
    1) summary='layers: 1 offence against the layer table in README.md' ;;
    2) [ "$(cat "$root.err")" = "layers: $expected" ] || fail "$name: stderr \"$(cat "$root.err")\""
       return ;;
  esac
  [ "$out" = "${expected:+$expected$'\n'}$summary" ] || fail "$name: expected \"$expected\", got \"$out\""
}

check 'good tree' : '' 0
check 'folder above' 'append src/base/Base.h "#include \"grid/Grid.h\""' \
  'src/base/Base.h:@L@: base/ may not include "grid/Grid.h"' 1
check 'another header than the one allowed' 'append src/out/Out.cpp "#include \"grid/Grid.h\""' \
  'src/out/Out.cpp:@L@: out/ may not include "grid/Grid.h"' 1
check 'bare name not beside the includer' 'append src/grid/Grid.h "#include \"Base.h\""' \
  'src/grid/Grid.h:@L@: grid/ may not include "Base.h"' 1
check 'path out of the folder' 'append src/out/Out.cpp "  #  include \"../grid/Face.h\""' \
  'src/out/Out.cpp:@L@: out/ may not include "../grid/Face.h"' 1
check 'folder not in the table' 'mkdir src/extra' 'src/extra/: no row in the layer table' 1
check 'row without a folder' 'rm -r src/base' 'README.md:10: the table names base/, which src/ lacks' 1
check 'link of a folder not allowed' 'append src/out/CMakeLists.txt "target_link_libraries(tarvo_out PRIVATE tarvo_grid)"' \
  'src/out/CMakeLists.txt:@L@: out/ may not link tarvo_grid' 1
check 'link upward, on a later line' 'append src/base/CMakeLists.txt "target_link_libraries(tarvo_base PUBLIC\n  tarvo_app)"' \
  'src/base/CMakeLists.txt:@L@: base/ may not link tarvo_app' 1
check 'library the row does not list' 'append src/grid/CMakeLists.txt "add_library(tarvo_extra STATIC X.cpp)"' \
  'src/grid/CMakeLists.txt:@L@: grid/ builds tarvo_extra, which its row does not list' 1
check 'table pointing up' "sed -i 's/| Qt only |/| \`out\/\` |/' README.md" \
  'README.md:10: base/ may include out/, which is not below it' 1
check 'allowed header src lacks' "sed -i 's|\`grid/Face.h\`|&, \`grid/Gone.h\`|' README.md" \
  'README.md:8: out/ may include grid/Gone.h, which src/ lacks' 1
check 'unreadable allowance' "sed -i 's/| Qt only |/| \`Qt6::Core\` |/' README.md" \
  'README.md:10: `Qt6::Core` is neither a folder, a header nor a tarvo_ library' 2
check 'no table' "sed -i 's/### The layers/### Layers/' README.md" \
  'README.md has no table with folder, builds and may include columns under "### The layers"' 2

# Several offences: each on its own line, in file order, and counted.
root="$tmp/several"
make_tree "$root"
echo '#include "app/Main.h"' >>"$root/src/base/Base.h"
echo '#include "grid/Grid.h"' >>"$root/src/out/Out.h"
got=0
out=$(bash "$root/scripts/check-layers.sh") || got=$?
expected='src/base/Base.h:4: base/ may not include "app/Main.h"
src/out/Out.h:2: out/ may not include "grid/Grid.h"
layers: 2 offences against the layer table in README.md'
[ "$got" = 1 ] && [ "$out" = "$expected" ] || fail "several: exit $got, got \"$out\""

[ "$failures" = 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "check-layers: all cases pass"
