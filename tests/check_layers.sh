#!/usr/bin/env bash
# test64-stats' folders are layers: each file includes only its own layer's
# headers and those of the layers below it, so that the tree has no cycle
# and the formatters see the result model and nothing of the engine.
#   check_layers.sh STATS_DIR
set -euo pipefail
cd "$1"
layers=(model engine analysis output documents cli)
# What each layer may include besides itself; the output reads the model
# only, and the saved documents never reach up into the formats.
declare -A allowed=(
    [model]=""
    [engine]="model"
    [analysis]="model engine"
    [output]="model"
    [documents]="model engine analysis"
    [cli]="model engine analysis output documents"
)
status=0
for layer in "${layers[@]}"; do
    # A layer's files, its folders' too: a folder groups a layer's files by
    # what they serve, and is no layer of its own.
    while IFS= read -r file; do
        while IFS= read -r included; do
            target=${included%%/*}
            [ "$target" = "$layer" ] && continue
            case " ${allowed[$layer]} " in
                *" $target "*) ;;
                *) echo "$file includes $included: $layer may include only: ${allowed[$layer]:-itself}"; status=1 ;;
            esac
        done < <(sed -n 's/^#include "\([a-z]*\/[^"]*\)".*/\1/p' "$file")
    done < <(find "$layer" -type f)
done
# Every source file in a layer's folder, none loose, and none too long to read at once.
for file in *.cpp *.h *.S; do
    [ -e "$file" ] && { echo "$file lies outside the layers' folders"; status=1; }
done
while IFS= read -r line; do
    echo "$line"
    status=1
done < <(find . -mindepth 2 -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.S' \) -exec wc -l {} + |
    awk '$2 != "total" && $1 > 300 {print substr($2, 3) " has " $1 " lines; split it by what it does"}')
exit $status
