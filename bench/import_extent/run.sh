#!/usr/bin/env bash
# Times bench_extent (the window's own ReadEnvelope) against GDAL's command
# line on the same 1,000,000-feature datasets, and checks both give the same
# extent. Usage: run.sh PATH/TO/bench_extent
# Environment: RUNS (timed runs per tool, default 5), FEATURES (default
# 1000000), DATA_DIR (where the datasets are made once and kept).
set -euo pipefail

bench=${1:?usage: run.sh PATH/TO/bench_extent}
runs=${RUNS:-5}
features=${FEATURES:-1000000}
data=${DATA_DIR:-${TMPDIR:-/tmp}/tarvik-extent-bench-$features}
gpkg_sql="SELECT MIN(ST_MinX(geom)), MIN(ST_MinY(geom)), MAX(ST_MaxX(geom)), MAX(ST_MaxY(geom)) FROM points"

make_datasets() {
    [[ -f $data/complete ]] && return
    echo "Making $features-feature datasets in $data (once)..."
    rm -rf "$data" && mkdir -p "$data"
    awk -v n="$features" 'BEGIN {
        srand(42); print "id,name,value,x,y"
        for (i = 1; i <= n; i++)
            printf "%d,feature %d,%.3f,%.3f,%.3f\n", i, i, rand() * 1000,
                   400000 + rand() * 200000, 6500000 + rand() * 300000
    }' > "$data/points.csv"
    local from=(-oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y -oo KEEP_GEOM_COLUMNS=NO
                -oo AUTODETECT_TYPE=YES -a_srs EPSG:25832 -nln points)
    ogr2ogr -f "ESRI Shapefile" "$data/points.shp" "$data/points.csv" "${from[@]}"
    ogr2ogr -f OpenFileGDB "$data/points.gdb" "$data/points.csv" "${from[@]}"
    ogr2ogr -f GPKG -gt 65536 "$data/points.gpkg" "$data/points.csv" "${from[@]}"
    ogr2ogr -f GeoJSON "$data/points.geojson" "$data/points.csv" "${from[@]}"
    touch "$data/complete"
}

# GDAL's four bounds, as "minX minY maxX maxY" with 6 decimals.
reference_extent() {
    if [[ $1 == *.gpkg ]]; then
        ogrinfo -ro "$1" -sql "$gpkg_sql" | sed -n 's/^ *M[IA][NX](.*= //p' | xargs printf '%.6f %.6f %.6f %.6f\n'
    else
        ogrinfo -ro -so -al "$1" | sed -n 's/^Extent: (\(.*\), \(.*\)) - (\(.*\), \(.*\))$/\1 \2 \3 \4/p'
    fi
}

reference() {
    if [[ $1 == *.gpkg ]]; then
        ogrinfo -ro "$1" -sql "$gpkg_sql"
    else
        ogrinfo -ro -so -al "$1"
    fi
}

# Wall-clock seconds of one run of a command, output discarded.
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
printf '%-10s %12s %12s %7s  %s\n' format bench_extent reference ratio "target (<= 1.10)"
status=0
for file in points.shp points.gdb points.gpkg points.geojson; do
    path=$data/$file
    ours=$("$bench" "$path" | xargs printf '%.6f %.6f %.6f %.6f\n')
    theirs=$(reference_extent "$path")
    if [[ $ours != "$theirs" ]]; then
        echo "$file: extents differ: bench_extent $ours, GDAL $theirs" >&2
        status=1
    fi
    # One untimed run each warms the file cache; then the two alternate so
    # that drift in the machine's load hits both alike.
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
    verdict=$(awk -v q="$ratio" 'BEGIN { print (q <= 1.10 ? "met" : "MISSED") }')
    [[ $verdict == met ]] || status=1
    printf '%-10s %10s s %10s s %7s  %s\n' "${file#points.}" "$b" "$r" "$ratio" "$verdict"
done
exit $status
