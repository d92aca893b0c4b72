#!/usr/bin/env bash
# Times bench_extent against GDAL's command line on the same 1,000,000
# polygons in three formats, the tools alternating in the same run:
#   shapefile, file geodatabase  ogrinfo -so (the header read) and GDAL's
#       exact scan of every geometry, through the SQLite dialect:
#       SELECT MIN(ST_MinX(g)), MIN(ST_MinY(g)), MAX(ST_MaxX(g)), MAX(ST_MaxY(g))
#       whose extent bench_extent must give
#   FlatGeobuf  ogrinfo -so, whose header extent bench_extent reads too
# (`ogrinfo -so -where 1=1` only counts the features: it prints the
# header's box and reads no geometry, so it is no reference.)
# Usage: true_extent.sh PATH/TO/bench_extent
# Environment: RUNS (timed runs per tool, default 5), FEATURES (default
# 1000000), DATA_DIR (where the datasets are made once and kept).
set -euo pipefail
source "$(dirname "$0")/paired_timing.sh"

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

header() { ogrinfo -ro -so -al "$1"; }

header_extent() {
    header "$1" | sed -n 's/^Extent: (\(.*\), \(.*\)) - (\(.*\), \(.*\))$/\1 \2 \3 \4/p'
}

# The SQLite dialect names a layer's geometry column as the layer does, or
# GEOMETRY when the layer names none (a shapefile). Looked up once per file,
# outside the timed runs.
geometry_column() {
    local column
    column=$(header "$1" | sed -n 's/^Geometry Column = //p')
    echo "${column:-GEOMETRY}"
}

# exact PATH COLUMN
exact() {
    ogrinfo -ro -dialect SQLite "$1" -sql "SELECT MIN(ST_MinX($2)), MIN(ST_MinY($2)),
        MAX(ST_MaxX($2)), MAX(ST_MaxY($2)) FROM polygons"
}

exact_extent() {
    exact "$1" "$(geometry_column "$1")" | sed -n 's/^ *M[IA][NX](.*= //p' |
        xargs printf '%.6f %.6f %.6f %.6f\n'
}

# time_three PATH LABEL REFERENCE_EXTENT TARGET_OF_HEADER TARGET_OF_EXACT: one row with
# the medians of bench_extent, the header read and the exact scan, and
# bench_extent's time over each. A target of "none" sets none; for the
# exact scan, "-" also leaves it untimed.
time_three() {
    local path=$1 label=$2 extent_of=$3 of_header=$4 of_exact=$5 ours theirs i column
    column=$(geometry_column "$path")
    ours=$("$bench" "$path" | xargs printf '%.6f %.6f %.6f %.6f\n')
    theirs=$("$extent_of" "$path")
    if [[ $ours != "$theirs" ]]; then
        echo "$label: extents differ: bench_extent $ours, GDAL $theirs" >&2
        status=1
    fi
    # One untimed run each warms the file cache; then the three alternate
    # so that drift in the machine's load hits all alike.
    seconds "$bench" "$path" > /dev/null
    seconds header "$path" > /dev/null
    [[ $of_exact == - ]] || seconds exact "$path" "$column" > /dev/null
    local b_times=() h_times=() e_times=()
    for ((i = 0; i < runs; i++)); do
        b_times+=("$(seconds "$bench" "$path")")
        h_times+=("$(seconds header "$path")")
        [[ $of_exact == - ]] || e_times+=("$(seconds exact "$path" "$column")")
    done
    local b h e=- by_h by_e=- verdict=met targets="" pair name ratio target
    b=$(printf '%s\n' "${b_times[@]}" | median)
    h=$(printf '%s\n' "${h_times[@]}" | median)
    by_h=$(awk -v b="$b" -v r="$h" 'BEGIN { printf "%.2f", b / r }')
    if [[ $of_exact != - ]]; then
        e=$(printf '%s\n' "${e_times[@]}" | median)
        by_e=$(awk -v b="$b" -v r="$e" 'BEGIN { printf "%.3f", b / r }')
    fi
    for pair in "header $by_h $of_header" "exact $by_e $of_exact"; do
        read -r name ratio target <<< "$pair"
        [[ $target == - || $target == none ]] && continue
        targets+="/$name<=$target "
        awk -v q="$ratio" -v t="$target" 'BEGIN { exit !(q <= t) }' || verdict=MISSED
    done
    [[ $verdict == met ]] || status=1
    printf '%-10s %10s s %10s s %10s s %8s %8s  %-14s %s\n' "$label" "$b" "$h" "$e" "$by_h" \
        "$by_e" "${targets% }" "$verdict"
}

make_datasets
printf '%-10s %12s %12s %12s %8s %8s  %-14s %s\n' format bench_extent header exact \
    '/header' '/exact' target verdict
status=0
time_three "$data/polygons.shp" shp exact_extent 2.00 none
time_three "$data/polygons.gdb" gdb exact_extent none 1.10
time_three "$data/polygons.fgb" fgb header_extent 1.10 -
exit $status
