#!/usr/bin/env bash
# Makes the seeds of the dataset fuzz target: a small shapefile, GeoPackage,
# GeoJSON file and file geodatabase, each in a tar archive whose first
# entry is the dataset (see dataset_fuzzer.cpp).
#   fuzz/make_dataset_seeds.sh OUTPUT_FOLDER
set -euo pipefail
out=${1:?output folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

cat >"$work/roads.csv" <<'CSV'
id,name,WKT
1,Main street,"LINESTRING (10 20,30 40,50 45)"
2,Harbour road,"LINESTRING (-5 2,12 -8)"
3,Ring,"LINESTRING (0 0,10 0,10 10,0 10,0 0)"
CSV
make() { ogr2ogr -q -f "$1" "$work/$2" "$work/roads.csv" -oo GEOM_POSSIBLE_NAMES=WKT -a_srs EPSG:3301 -nln roads -nlt LINESTRING "${@:3}"; }
make "ESRI Shapefile" roads.shp
make GPKG city.gpkg
make GeoJSON roads.geojson
make OpenFileGDB city.gdb

# A fixed owner and date keep the seeds the same from one run to the next;
# one-block records keep the tail of zeros short.
pack() {  # pack NAME FILE... (relative to the work folder)
  tar --format=ustar --blocking-factor=1 --owner=0 --group=0 --numeric-owner --mtime=@0 \
    -cf "$out/$1" -C "$work" "${@:2}"
}
pack shapefile roads.shp roads.shx roads.dbf roads.prj
pack geopackage city.gpkg
pack geojson roads.geojson
pack filegdb $(cd "$work" && ls -d city.gdb/*)
ls "$out"
