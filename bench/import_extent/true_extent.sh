#!/usr/bin/env bash
# Times bench_extent against GDAL's command line on the same 1,000,000
# polygons in three formats, each pair alternating in the same run:
#   shapefile         records read  vs  ogrinfo -so (the header read)
#   file geodatabase  geometry read vs  ogrinfo -so -where 1=1 (a full read)
#   FlatGeobuf        header read   vs  ogrinfo -so
# Usage: true_extent.sh PATH/TO/bench_extent
# Environment: RUNS (timed runs per tool, default 5), FEATURES (default
# 1000000), DATA_DIR (where the datasets are made once and kept).
set -euo pipefail

bench=${1:?usage: true_extent.sh PATH/TO/bench_extent}
runs=${RUNS:-5}
features=${FEATURES:-1000000}
data=${DATA_DIR:-${TMPDIR:-/tmp}/tarvik-true-extent-bench-$features}

make_datasets() {
    [[ -f $data/complete ]] && return
    echo "Making $features polygons in $data (once)..."
    rm -rf "$data" && mkdir -p "$data"
    awk -v n="$features" 'BEGIN {
        srand(42); print "id,name,wkt"
        for (i = 1; i <= n; i++) {
            x = 400000 + rand() * 200000; y = 6500000 + rand() * 300000; d = 5 + rand() * 50
            printf "%d,feature %d,\"POLYGON ((%.3f %.3f,%.3f %.3f,%.3f %.3f,%.3f %.3f,%.3f %.3f))\"\n",
                   i, i, x, y, x + d, y, x + d, y + d, x, y + d, x, y
        }
    }' > "$data/polygons.csv"
    local from=(-oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO -nlt POLYGON
                -a_srs EPSG:25832 -nln polygons)
    ogr2ogr -f "ESRI Shapefile" "$data/polygons.shp" "$data/polygons.csv" "${from[@]}"
    ogr2ogr -f OpenFileGDB "$data/polygons.gdb" "$data/polygons.csv" "${from[@]}"
    ogr2ogr -f FlatGeobuf "$data/polygons.fgb" "$data/polygons.csv" "${from[@]}"
    rm "$data/polygons.csv"
    touch "$data/complete"
}

reference() {
    case $1 in
        *.gdb) ogrinfo -ro -so -al -where 1=1 "$1" ;;
        *) ogrinfo -ro -so -al "$1" ;;
    esac
}

reference_extent() {
    reference "$1" | sed -n 's/^Extent: (\(.*\), \(.*\)) - (\(.*\), \(.*\))$/\1 \2 \3 \4/p'
}

seconds() {
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
}

median() {
    sort -n | awk '{ t[NR] = $1 } END {
        m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        printf "%.3f", m / 1e6 }'
}

make_datasets
printf '%-8s %12s %12s %7s  %s\n' format bench_extent reference ratio target
status=0
for entry in "polygons.shp 2.00" "polygons.gdb 1.10" "polygons.fgb 1.10"; do
    read -r file target <<< "$entry"
    path=$data/$file
    ours=$("$bench" "$path" | xargs printf '%.6f %.6f %.6f %.6f\n')
    theirs=$(reference_extent "$path")
    if [[ $ours != "$theirs" ]]; then
        echo "$file: extents differ: bench_extent $ours, GDAL $theirs" >&2
        status=1
    fi
    seconds "$bench" "$path" > /dev/null
    seconds reference "$path" > /dev/null
    bench_times=() reference_times=()
    for ((i = 0; i < runs; i++)); do
        bench_times+=("$(seconds "$bench" "$path")")
        reference_times+=("$(seconds reference "$path")")
    done
    b=$(printf '%s\n' "${bench_times[@]}" | median)
    r=$(printf '%s\n' "${reference_times[@]}" | median)
    ratio=$(awk -v b="$b" -v r="$r" 'BEGIN { printf "%.2f", b / r }')
    verdict=$(awk -v q="$ratio" -v t="$target" 'BEGIN { print (q <= t ? "met" : "MISSED") }')
    [[ $verdict == met ]] || status=1
    printf '%-8s %10s s %10s s %7s  <= %s %s\n' "${file#polygons.}" "$b" "$r" "$ratio" "$target" "$verdict"
done
exit $status
