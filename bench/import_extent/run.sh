#!/usr/bin/env bash
# Times bench_extent (the window's own ReadEnvelope) against GDAL's command
# line on the same 1,000,000-feature datasets, and checks both give the same
# extent. Usage: run.sh PATH/TO/bench_extent
# Environment: RUNS (timed runs per tool, default 5), FEATURES (default
# 1000000), DATA_DIR (where the datasets are made once and kept).
set -euo pipefail
source "$(dirname "$0")/paired_timing.sh"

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

make_datasets
printf '%-10s %12s %12s %7s  %s\n' format bench_extent reference ratio target
status=0
for file in points.shp points.gdb points.gpkg points.geojson; do
    time_pair "$data/$file" 1.10 "${file#points.}"
done
exit $status
