#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Holds src/ to the layer table in README.md ("### The layers"), read from the table itself so
# the two cannot drift apart: every quoted #include and every tarvo_* library a folder's CMakeLists.txt
# builds or links. Prints each offence as "src/<file>:<line>: <layer>/ may not include "<header>""
# (or "... may not link <target>"), then one summary line; exit 1 on any offence, 2 when the
# table cannot be read.
#
# A "may include" cell names, in backquotes, whole folders (`config/`), single headers
# (`matrix/GridPainting.h`) and the libraries behind such headers (`tarvo_gridpainting`), or says
# "every folder below"; other text there is for people. Each name must point down the table.
set -euo pipefail
cd "$(dirname "$0")/.."

readme=README.md
die() { echo "layers: $*" >&2; exit 2; }
[ -f "$readme" ] || die "$readme is missing"
[ -d src ] || die "src/ is missing"

# One row per layer, top first: line, folder, builds cell, may-include cell.
table=$(awk -F'|' '
  /^### The layers/ { in_section = 1; next }
  in_section && /^#/ { exit }
  in_section && /^\|/ {
    if (!cols) {
      for (i = 2; i < NF; i++) {
        h = $i; gsub(/^ +| +$/, "", h)
        if (h == "folder") f = i; else if (h == "builds") b = i; else if (h == "may include") m = i
      }
      cols = 1; next
    }
    if ($2 ~ /^ *:?-+:? *$/) next
    printf "%d\037%s\037%s\037%s\n", NR, $f, $b, $m
    next
  }
  in_section && cols && !/^\|/ { exit }
  END { if (!f || !b || !m) exit 1 }' "$readme") ||
  die "$readme has no table with folder, builds and may include columns under \"### The layers\""
[ -n "$table" ] || die "the layer table in $readme has no rows"

layers=()
declare -A row_line=() allowed=() target_layer=()
folder_cell='^ *`([a-z0-9_]+)/` *$'
while IFS=$'\037' read -r line folder builds _; do
  [[ $folder =~ $folder_cell ]] || die "$readme:$line: the folder cell is not one \`name/\`"
  layer=${BASH_REMATCH[1]}
  layers+=("$layer")
  row_line[$layer]=$line
  while read -r t; do
    target_layer[$t]=$layer
  done < <(grep -oE '`tarvo_[A-Za-z0-9_]+`' <<<"$builds" | tr -d '`')
done <<<"$table"

offences=()
offend() { offences+=("$1"); }

# allowed[layer:folder/] for a whole folder, allowed[layer:folder/Header.h], allowed[layer:tarvo_x].
i=0
while IFS=$'\037' read -r line _ _ may; do
  layer=${layers[$i]}
  below=("${layers[@]:i+1}")
  allowed[$layer:$layer/]=1
  if [[ ${may,,} == *"every folder below"* ]]; then
    for l in "${below[@]}"; do allowed[$layer:$l/]=1; done
  fi
  while IFS= read -r name; do
    if [[ $name =~ ^([a-z0-9_]+)/(.*)$ ]]; then
      folder=${BASH_REMATCH[1]}
      if [ -n "${BASH_REMATCH[2]}" ] && [ ! -f "src/$name" ]; then
        offend "$readme:$line: $layer/ may include $name, which src/ lacks"
      fi
    elif [[ $name =~ ^tarvo_[A-Za-z0-9_]+$ ]]; then
      folder=${target_layer[$name]:-}
      [ -n "$folder" ] || { offend "$readme:$line: $layer/ may link $name, which no row builds"; continue; }
    else
      die "$readme:$line: \`$name\` is neither a folder, a header nor a tarvo_ library"
    fi
    if [[ " ${below[*]} " != *" $folder "* ]]; then
      offend "$readme:$line: $layer/ may include $name, which is not below it"
      continue
    fi
    allowed[$layer:$name]=1
  done < <(grep -oE '`[^`]*`' <<<"$may" | tr -d '`')
  i=$((i + 1))
done <<<"$table"

for l in "${layers[@]}"; do
  [ -d "src/$l" ] || offend "$readme:${row_line[$l]}: the table names $l/, which src/ lacks"
done
while IFS= read -r d; do
  [ -n "${row_line[$d]:-}" ] || offend "src/$d/: no row in the layer table"
done < <(find src -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)

# Quoted includes. A name without a layer in front is a header beside the includer, or nothing.
mapfile -t sources < <(find src -mindepth 2 -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) | sort)
quoted='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)"'
while IFS=: read -r file n text; do
  [[ $text =~ $quoted ]] || continue
  header=${BASH_REMATCH[1]}
  layer=${file#src/}
  layer=${layer%%/*}
  [ -n "${row_line[$layer]:-}" ] || continue
  first=${header%%/*}
  if [[ $header != *..* ]]; then
    if [[ $header == */* && -n ${row_line[$first]:-} ]]; then
      [ -n "${allowed[$layer:$first/]:-}${allowed[$layer:$header]:-}" ] && continue
    elif [ -f "${file%/*}/$header" ]; then
      continue
    fi
  fi
  offend "$file:$n: $layer/ may not include \"$header\""
done < <([ ${#sources[@]} -eq 0 ] || grep -nHE "$quoted" "${sources[@]}")

# The libraries each folder builds and links, as its row says.
while IFS= read -r cml; do
  layer=${cml#src/}
  layer=${layer%%/*}
  [ -n "${row_line[$layer]:-}" ] || continue
  while read -r n what target; do
    if [ "$what" = builds ]; then
      [ "${target_layer[$target]:-}" = "$layer" ] ||
        offend "$cml:$n: $layer/ builds $target, which its row does not list"
      continue
    fi
    owner=${target_layer[$target]:-}
    if [ -n "$owner" ] && [ -n "${allowed[$layer:$owner/]:-}${allowed[$layer:$target]:-}" ]; then
      continue
    fi
    offend "$cml:$n: $layer/ may not link $target"
  done < <(awk '
    { sub(/#.*/, "") }
    {
      line = $0
      while (line != "") {
        if (!cmd) {
          if (match(line, /(add_library|target_link_libraries)[ \t]*\(/)) {
            cmd = substr(line, RSTART, RLENGTH); sub(/[ \t]*\($/, "", cmd)
            line = substr(line, RSTART + RLENGTH); args = 0
          } else break
        }
        if (match(line, /^[ \t]+/)) { line = substr(line, RLENGTH + 1); continue }
        if (substr(line, 1, 1) == ")") { cmd = ""; line = substr(line, 2); continue }
        match(line, /^[^ \t)]+/); tok = substr(line, 1, RLENGTH); line = substr(line, RLENGTH + 1)
        args++
        if (tok !~ /^tarvo_[A-Za-z0-9_]+$/) continue
        if (cmd == "add_library" && args == 1) print NR, "builds", tok
        else if (cmd == "target_link_libraries" && args > 1) print NR, "links", tok
      }
    }' "$cml")
done < <(find src -name CMakeLists.txt | sort)

if [ ${#offences[@]} -gt 0 ]; then
  printf '%s\n' "${offences[@]}"
  n=${#offences[@]}
  echo "layers: $n offence$([ "$n" = 1 ] || echo s) against the layer table in $readme"
  exit 1
fi
echo "layers: clean, ${#sources[@]} files and ${#layers[@]} layers as the table in $readme says"
