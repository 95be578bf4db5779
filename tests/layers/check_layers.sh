#!/usr/bin/env bash
# The layer check: fails when a folder includes a header, or its library links a library, of a layer above
# it or of a sibling it must not see; when a project include is not the header's path from the top of the
# tree; when a CMakeLists.txt adds an include directory of the project's own; or when the libraries link
# each other in a circle.
# Usage: check_layers.sh SOURCE_DIR [LINK_GRAPH]
#   LINK_GRAPH: lines "target folder linked-name..." that the build's configuration writes.
set -euo pipefail
root=$1
graph=${2:-}
cd "$root"

# What each folder may include besides its own headers, bottom up. A file belongs to the longest folder of
# the table that holds it; tests/ and bench/ may include every layer.
platform_all="platform platform/ui platform/print platform/chart platform/spreadsheet platform/http_client platform/desktop"
engine_public="engine engine/core engine/index engine/query engine/net"
below_shared="$platform_all $engine_public tables"
declare -A sees=(
  [platform]=""
  [platform/ui]="platform"
  [platform/print]="platform platform/ui"
  [platform/chart]="platform platform/ui"
  [platform/spreadsheet]="platform"
  [platform/http_client]="platform"
  [platform/desktop]="platform"
  [engine/core]="platform engine/core/internal"
  [engine/core/internal]="platform engine/core"
  [engine/index]="platform engine/core engine/core/internal engine/index/internal"
  [engine/index/internal]="platform engine/core engine/core/internal engine/index"
  [engine/query]="platform engine/core engine/core/internal engine/index engine/index/internal engine/query/internal"
  [engine/query/internal]="platform engine/core engine/core/internal engine/index engine/index/internal engine/query"
  [engine/net]="platform engine/core engine/core/internal engine/index engine/index/internal engine/query
                engine/query/internal engine/net/internal"
  [engine/net/internal]="platform engine/core engine/core/internal engine/index engine/index/internal engine/query
                         engine/query/internal engine/net"
  [engine]="engine/core engine/index engine/query engine/net"
  [tables]="$platform_all $engine_public"
  [helpers]="$below_shared"
)
# The server: its core, the table rules, the record commands and the reports side by side, the shell.
sees[server/core]="$below_shared helpers"
sees[server/rules]="${sees[server/core]} server/core"
sees[server/commands]="${sees[server/rules]} server/rules"
sees[server/reports]="${sees[server/rules]} server/rules"
sees[server/shell]="${sees[server/rules]} server/rules server/commands server/reports"
# The counter program: each folder sees those before it.
seen="$below_shared helpers"
for folder in shell printing documents codes products customers orders reports main; do
  sees[client/$folder]=$seen
  seen="$seen client/$folder"
done

failures=0
declare -A told=()
fail() {
  [ -z "${told[$1]+set}" ] || return 0
  told[$1]=1
  echo "$1"
  failures=$((failures + 1))
}

# The layer of a folder: the longest folder of the table that holds it; "free" for tests and benchmarks;
# empty for a folder in no layer. Remembered per folder in `layer`.
declare -A layers_known=()
layer_of() {
  local folder=$1 start=$1
  if [ -n "${layers_known[$start]+set}" ]; then
    layer=${layers_known[$start]}
    return
  fi
  layer=""
  case "$folder/" in
    tests/*|bench/*) layer=free ;;
    *)
      while [ -n "$folder" ]; do
        if [ -n "${sees[$folder]+set}" ]; then
          layer=$folder
          break
        fi
        [ "$folder" = "${folder%/*}" ] && break
        folder=${folder%/*}
      done ;;
  esac
  layers_known[$start]=$layer
}

may_see() {
  local from=$1 to=$2 allowed
  [ "$from" = free ] || [ "$from" = "$to" ] && return 0
  for allowed in ${sees[$from]}; do
    [ "$allowed" = "$to" ] && return 0
  done
  return 1
}

# ---- includes ----
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)"'
while IFS= read -r hit; do
  hit=${hit#./}
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  [[ ${rest#*:} =~ $include ]] || continue
  path=${BASH_REMATCH[1]}
  if [ ! -f "$path" ]; then
    fail "$file:$line: \"$path\" is not a path from the top of the tree"
    continue
  fi
  layer_of "${file%/*}"
  from=$layer
  if [ -z "$from" ]; then
    fail "$file:$line: the folder ${file%/*} is in no layer of this check"
    continue
  fi
  [ "$from" = free ] && continue
  layer_of "${path%/*}"
  to=$layer
  if [ -z "$to" ] || [ "$to" = free ] || ! may_see "$from" "$to"; then
    fail "$file:$line: $from includes \"$path\" of ${to:-no layer}"
  fi
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cc' --include='*.cpp' \
              --exclude-dir='build*' --exclude-dir=.git --exclude-dir=run "$include" . || true)

# ---- one include root ----
call='(target_)?include_directories[[:space:]]*\([^)]*\)'
own='CMAKE_CURRENT_SOURCE_DIR|CMAKE_CURRENT_LIST_DIR|(PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR)\}/'
while IFS= read -r -d '' list; do
  list=${list#./}
  text=$(tr '\n' ' ' < "$list")
  while [[ $text =~ $call ]]; do
    found=${BASH_REMATCH[0]}
    if [[ $found =~ $own ]]; then
      fail "$list: an include directory of its own: $found"
    fi
    text=${text#*"$found"}
  done
done < <(find . \( -path './build*' -o -path './.git' -o -path './run' \) -prune -o -name CMakeLists.txt -print0)

# ---- links ----
if [ -n "$graph" ]; then
  declare -A folder_of=() links=()
  while read -r target folder rest; do
    folder_of[$target]=$folder
    links[$target]=$rest
  done < "$graph"
  for target in "${!links[@]}"; do
    layer_of "${folder_of[$target]}"
    from=$layer
    [ "$from" = free ] && continue
    for linked in $(printf '%s\n' ${links[$target]} | sort -u); do
      [ -n "${folder_of[$linked]+set}" ] && [ "$linked" != "$target" ] || continue
      layer_of "${folder_of[$linked]}"
      if [ -z "$from" ] || [ "$layer" = free ] || ! may_see "$from" "$layer"; then
        fail "$target (${folder_of[$target]}) links $linked (${folder_of[$linked]})"
      fi
    done
  done
  # No library reaches itself through the libraries it links.
  declare -A state=()
  visit() {
    local target=$1 linked
    state[$target]=open
    for linked in ${links[$target]}; do
      [ -n "${folder_of[$linked]+set}" ] || continue
      case "${state[$linked]:-}" in
        open) fail "$target and $linked link each other in a circle" ;;
        "") visit "$linked" ;;
      esac
    done
    state[$target]=done
  }
  for target in "${!links[@]}"; do
    [ -n "${state[$target]:-}" ] || visit "$target"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures layer faults"
  exit 1
fi
echo "layers kept"
