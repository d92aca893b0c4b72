#!/usr/bin/env bash
# Makes the seeds of the dataset fuzz targets, one folder per target
# (dataset_<family>, see fuzz/CMakeLists.txt): the dataset itself for a
# single-file format; for a shapefile and a file geodatabase its files, each
# begun by a line "TARVIK-FILE:<name>" (see fuzz/dataset_fuzzer.cpp).
#   fuzz/make_dataset_seeds.sh OUTPUT_FOLDER
set -euo pipefail
out=${1:?output folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/source.csv" <<'CSV'
id,name,WKT
1,Main street,"LINESTRING (10 20,30 40,50 45)"
2,Harbour road,"LINESTRING (-5 2,12 -8)"
3,Ring,"LINESTRING (0 0,10 0,10 10,0 10,0 0)"
CSV
make() { ogr2ogr -q -f "$1" "$work/$2" "$work/source.csv" -oo GEOM_POSSIBLE_NAMES=WKT -a_srs EPSG:3301 -nln roads -nlt LINESTRING "${@:3}"; }
make "ESRI Shapefile" roads.shp
make GPKG city.gpkg -lco SPATIAL_INDEX=NO
make GeoJSON roads.geojson
make FlatGeobuf roads.fgb
make CSV roads.csv -lco GEOMETRY=AS_WKT
make OpenFileGDB city.gdb
# Without the spatial index and the tile tables, and with SQLite's smallest
# pages, a GeoPackage is a tenth of its size; mutations then land on the
# tables the catalog reads rather than on empty pages.
sqlite3 "$work/city.gpkg" 'DROP TABLE gpkg_tile_matrix; DROP TABLE gpkg_tile_matrix_set;
  PRAGMA page_size=512; VACUUM;'

# The same formats with Z and M values, which every geometry is read for,
# under the names the targets open ("zm/" kept out of the seeds' names).
# GDAL's default Z origin of -100000 cannot hold the file geodatabase's.
mkdir "$work/zm"
cat >"$work/measured.csv" <<'CSV'
id,name,WKT
1,Ridge,"LINESTRING ZM (10 20 -150000 0.5,30 40 8000 1.25)"
2,Pass,"LINESTRING ZM (-5 2 12 0,12 -8 -3.5 2)"
CSV
make_zm() { ogr2ogr -q -f "$1" "$work/zm/$2" "$work/measured.csv" -oo GEOM_POSSIBLE_NAMES=WKT -a_srs EPSG:3301 -nln roads -nlt LINESTRINGZM "${@:3}"; }
make_zm "ESRI Shapefile" roads.shp
make_zm GPKG city.gpkg -lco SPATIAL_INDEX=NO
make_zm FlatGeobuf roads.fgb
make_zm CSV roads.csv -lco GEOMETRY=AS_WKT
make_zm OpenFileGDB city.gdb -lco ZORIGIN=-200000
sqlite3 "$work/zm/city.gpkg" 'DROP TABLE gpkg_tile_matrix; DROP TABLE gpkg_tile_matrix_set;
  PRAGMA page_size=512; VACUUM;'

seed() {  # seed FAMILY FILE [SEED NAME]
  mkdir -p "$out/dataset_$1"
  cp "$work/$2" "$out/dataset_$1/${3:-$2}"
}
seed geojson roads.geojson
seed geopackage city.gpkg
seed flatgeobuf roads.fgb
seed csv roads.csv
seed geopackage zm/city.gpkg city_zm.gpkg
seed flatgeobuf zm/roads.fgb roads_zm.fgb
seed csv zm/roads.csv roads_zm.csv

pack() {  # pack SEED FOLDER FILE... (the files relative to FOLDER in the work folder)
  mkdir -p "$(dirname "$out/$1")"
  for file in "${@:3}"; do
    printf 'TARVIK-FILE:%s\n' "$file"
    cat "$work/$2/$file"
  done >"$out/$1"
}
# No .prj: GDAL matches a shapefile's against PROJ's database on every open,
# and mutated ones send PROJ through all of it. Even with inputs weighed by
# speed (scripts/fuzz.sh), a .prj left 300 to 850 inputs a second in three
# runs of five minutes, against about 3,800 without. The other families'
# seeds carry a coordinate system through the same catalog code.
pack dataset_shapefile/roads . roads.shp roads.shx roads.dbf
pack dataset_shapefile/roads_zm zm roads.shp roads.shx roads.dbf
# The system catalog, the items table and the layer's table are all GDAL
# needs to open the layer; the other system tables and the spatial index
# would double the seed.
pack dataset_filegdb/city . city.gdb/a0000000{1,4,9}.gdbtable city.gdb/a0000000{1,4,9}.gdbtablx
pack dataset_filegdb/city_zm zm city.gdb/a0000000{1,4,9}.gdbtable city.gdb/a0000000{1,4,9}.gdbtablx
find "$out" -type f | sort
