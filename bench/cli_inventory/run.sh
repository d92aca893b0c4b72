#!/usr/bin/env bash
# Times `tarvik inventory` over a folder of generated shapefiles and
# GeoPackages against a loop of `ogrinfo -ro -so -al` over the same files,
# both on the same cores, in alternating runs, and prints the medians; then,
# where strace is installed, how often the inventory opens each kind of file.
# Usage: run.sh PATH/TO/tarvik
# Environment: RUNS (timed runs per tool, default 5), DATASETS (default
# 1000, half shapefiles, half GeoPackages), FEATURES (per dataset, default
# 500), FORMATS ("shp gpkg", the default, alternates the two; "gpkg" or
# "shp" makes every dataset one format), DATA_DIR (where the datasets are
# made once and kept), CPUS (a taskset list, "2,3": both tools run on those
# cores only; default all).
set -euo pipefail
source "$(dirname "$0")/../import_extent/paired_timing.sh"

tarvik=${1:?usage: run.sh PATH/TO/tarvik}
runs=${RUNS:-5}
datasets=${DATASETS:-1000}
features=${FEATURES:-500}
formats=${FORMATS:-shp gpkg}
case $formats in
    "shp gpkg") kinds=mixed ;;
    gpkg | shp) kinds=$formats ;;
    *) echo "FORMATS: \"shp gpkg\", \"gpkg\" or \"shp\"" >&2; exit 1 ;;
esac
data=${DATA_DIR:-${TMPDIR:-/tmp}/tarvik-inventory-bench-$datasets-$features-$kinds}
pin=()
[[ -n ${CPUS:-} ]] && pin=(taskset -c "$CPUS")
cores=$("${pin[@]}" nproc)

# One CSV of polygons (WKT) per dataset, each over a patch of its own in one
# of three coordinate systems, then ogr2ogr into the dataset's format.
make_datasets() {
    [[ -f $data/complete ]] && return
    echo "Making $datasets datasets of $features features in $data (once)..."
    rm -rf "$data" && mkdir -p "$data/csv" "$data/sets"
    awk -v n="$datasets" -v f="$features" -v dir="$data/csv" 'BEGIN {
        srand(7)
        for (d = 0; d < n; d++) {
            file = sprintf("%s/d%04d.csv", dir, d)
            print "id,name,WKT" > file
            x0 = 300000 + (d % 40) * 10000; y0 = 6000000 + int(d / 40) * 10000
            for (i = 1; i <= f; i++) {
                x = x0 + rand() * 9000; y = y0 + rand() * 9000; w = 1 + rand() * 50
                printf "%d,parcel %d,\"POLYGON ((%.3f %.3f,%.3f %.3f,%.3f %.3f,%.3f %.3f,%.3f %.3f))\"\n",
                       i, i, x, y, x + w, y, x + w, y + w, x, y + w, x, y >> file
            }
            close(file)
        }
    }'
    convert() {
        local csv=$1 base srs
        base=$(basename "$csv" .csv)
        srs=(EPSG:25832 EPSG:32632 EPSG:3035)
        srs=${srs[$(( 10#${base#d} % 3 ))]}
        if [[ $kinds == gpkg ]] || { [[ $kinds == mixed ]] && (( 10#${base#d} % 2 )); }; then
            ogr2ogr -f GPKG -a_srs "$srs" -nln parcels "$data/sets/$base.gpkg" "$csv"
        else
            ogr2ogr -f "ESRI Shapefile" -a_srs "$srs" -nln "$base" "$data/sets/$base.shp" "$csv"
        fi
    }
    export -f convert
    export data kinds
    ls "$data"/csv/*.csv | xargs -P "$(nproc)" -I{} bash -c 'convert "$@"' _ {}
    rm -rf "$data/csv"
    touch "$data/complete"
}

ours() { "${pin[@]}" "$tarvik" inventory "$data/sets"; }
reference() {
    find "$data/sets" -name '*.shp' -o -name '*.gpkg' |
        "${pin[@]}" xargs -P "$cores" -n 1 ogrinfo -ro -so -al
}

# Opens of each kind of file in one inventory, per dataset: each file is
# opened by GDAL's identification and its open, our own record reader maps
# the .shp, PROJ's database is looked for where a PROJ context is made.
count_opens() {  # DATASETS
    local trace pattern
    trace=$(mktemp)
    strace -f -qq -e trace=openat -o "$trace" "$tarvik" inventory "$data/sets" > /dev/null
    for pattern in .shp .gpkg .prj proj.db; do
        awk -v p="$pattern\"" -v n="$1" 'index($0, p) { c++ }
            END { printf "%-8s opened %6d times, %5.2f per dataset\n", substr(p, 1, length(p) - 1), c, c / n }' "$trace"
    done
    rm -f "$trace"
}

make_datasets
files=$(find "$data/sets" -name '*.shp' -o -name '*.gpkg' | wc -l)
lines=$(ours | tail -n +2 | wc -l)
echo "$files datasets; tarvik inventory gives $lines lines; $cores cores; $runs paired runs"
[[ $lines -eq $files ]] || { echo "tarvik inventory did not list every dataset" >&2; exit 1; }

# One untimed run each warms the file cache; then the two alternate.
seconds ours > /dev/null
seconds reference > /dev/null
ours_times=() reference_times=()
for ((i = 0; i < runs; i++)); do
    ours_times+=("$(seconds ours)")
    reference_times+=("$(seconds reference)")
done
o=$(printf '%s\n' "${ours_times[@]}" | median)
r=$(printf '%s\n' "${reference_times[@]}" | median)
printf 'tarvik inventory  %8s s (median)\n' "$o"
printf 'ogrinfo loop      %8s s (median)\n' "$r"
awk -v o="$o" -v r="$r" 'BEGIN { printf "speed-up          %8.1fx (target 15x)\n", r / o }'
if command -v strace > /dev/null; then count_opens "$files"; fi
