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

reference() {
    case $1 in
        *.gdb) ogrinfo -ro -so -al -where 1=1 "$1" ;;
        *) ogrinfo -ro -so -al "$1" ;;
    esac
}

reference_extent() {
    reference "$1" | sed -n 's/^Extent: (\(.*\), \(.*\)) - (\(.*\), \(.*\))$/\1 \2 \3 \4/p'
}

make_datasets
printf '%-10s %12s %12s %7s  %s\n' format bench_extent reference ratio target
status=0
for entry in "polygons.shp 2.00" "polygons.gdb 1.10" "polygons.fgb 1.10"; do
    read -r file target <<< "$entry"
    time_pair "$data/$file" "$target" "${file#polygons.}"
done
exit $status
