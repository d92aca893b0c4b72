#!/usr/bin/env bash
# Times `tarvik inventory` over folders of many files that hold no data:
# 1,000, 10,000 and 100,000 empty files, and 10,000 empty files with 100
# small datasets (shapefiles and GeoPackages) among them, with hyperfine,
# and prints each median. Fails when an inventory does not list exactly the
# datasets.
# Usage: many_files.sh PATH/TO/tarvik
# Environment: RUNS (timed runs per folder, default 5), COUNTS (default
# "1000 10000 100000"), DATA_DIR (where the folders are made once and kept).
set -euo pipefail

tarvik=${1:?usage: many_files.sh PATH/TO/tarvik}
runs=${RUNS:-5}
counts=${COUNTS:-1000 10000 100000}
data=${DATA_DIR:-${TMPDIR:-/tmp}/tarvik-inventory-many-files}

empty_folder() {  # COUNT FOLDER
    [[ -f $2.complete ]] && return
    rm -rf "$2" && mkdir -p "$2"
    (cd "$2" && seq -f 'f%06g.txt' 1 "$1" | xargs touch)
    touch "$2.complete"
}

# 10,000 empty files and, every hundredth name, a shapefile or a GeoPackage
# of 50 polygons.
mixed_folder() {  # FOLDER
    [[ -f $1.complete ]] && return
    empty_folder 10000 "$1"
    local source=$1.source
    rm -rf "$source" && mkdir -p "$source"
    awk 'BEGIN { print "id,WKT"; srand(7)
        for (i = 1; i <= 50; i++) { x = 300000 + rand() * 9000; y = 6000000 + rand() * 9000
            printf "%d,\"POLYGON ((%.3f %.3f,%.3f %.3f,%.3f %.3f,%.3f %.3f))\"\n",
                   i, x, y, x + 40, y, x + 40, y + 40, x, y } }' > "$source/parcels.csv"
    ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:25832 "$source/parcels.shp" "$source/parcels.csv"
    ogr2ogr -f GPKG -a_srs EPSG:25832 -nln parcels "$source/parcels.gpkg" "$source/parcels.csv"
    local i base
    for ((i = 100; i <= 10000; i += 100)); do
        base=$(printf 'f%06d_data' "$i")
        if (( i % 200 )); then
            for part in shp shx dbf prj; do cp "$source/parcels.$part" "$1/$base.$part"; done
        else
            cp "$source/parcels.gpkg" "$1/$base.gpkg"
        fi
    done
    rm -rf "$source"
    touch "$1.complete"
}

# hyperfine's median of one command, in seconds.
time_inventory() {  # FOLDER
    local report
    report=$(mktemp)
    hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$report" \
        "$tarvik inventory $1" > /dev/null
    python3 -c 'import json, sys; print("%.3f" % json.load(open(sys.argv[1]))["results"][0]["median"])' "$report"
    rm -f "$report"
}

check_lines() {  # FOLDER EXPECTED-DATASETS
    local lines
    lines=$("$tarvik" inventory "$1" | tail -n +2 | wc -l)
    [[ $lines -eq $2 ]] || { echo "$1: $lines lines, not $2" >&2; exit 1; }
}

mkdir -p "$data"
echo "$(nproc) cores; $runs runs per folder; median wall-clock time of tarvik inventory"
for count in $counts; do
    empty_folder "$count" "$data/empty-$count"
    check_lines "$data/empty-$count" 0
    printf '%7d empty files                 %8s s\n' "$count" "$(time_inventory "$data/empty-$count")"
done
mixed_folder "$data/mixed"
check_lines "$data/mixed" 100
printf '%7d empty files, 100 datasets   %8s s\n' 10000 "$(time_inventory "$data/mixed")"
