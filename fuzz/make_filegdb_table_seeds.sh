#!/usr/bin/env bash
# Writes seeds for fuzz_filegdb_table into the folder given: the one
# feature class of small file geodatabases made with GDAL's ogr2ogr, each
# as a 4-byte little-endian .gdbtable size, the .gdbtable and the .gdbtablx.
set -euo pipefail
out=${1:?usage: make_filegdb_table_seeds.sh FOLDER}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seed() {  # name, geometry type, layer creation options, WKT rows
  local name=$1 type=$2 options=$3
  shift 3
  printf 'id,wkt\n' > "$work/$name.csv"
  local i=0
  for wkt in "$@"; do printf '%d,"%s"\n' $((i++)) "$wkt" >> "$work/$name.csv"; done
  # shellcheck disable=SC2086
  ogr2ogr -q -f OpenFileGDB -nlt "$type" -nln "$name" $options "$work/$name.gdb" "$work/$name.csv" \
    -oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO
  local table size
  table=$(ls "$work/$name.gdb"/a*.gdbtable | sort | tail -1)
  size=$(stat -c %s "$table")
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((size & 255)) $((size >> 8 & 255)) \
    $((size >> 16 & 255)) $((size >> 24 & 255)))" > "$out/$name"
  cat "$table" "${table%table}tablx" >> "$out/$name"
}
seed points POINT "" "POINT (1 2)" "" "POINT (-3 4.5)"
seed points_grid POINT "-lco XORIGIN=-10 -lco YORIGIN=-10 -lco XYSCALE=3.5" "POINT (1 2)" "POINT (7 -4.5)"
seed lines MULTILINESTRING "" "LINESTRING (0 0, 10 5)" "MULTILINESTRING ((-1 3, 2 8), (4 4, 5 5))"
seed polygons MULTIPOLYGON "" "POLYGON ((0 0, 10 0, 10 5, 0 0))" "" \
  "POLYGON ((20 10, 30 10, 30 15, 20 10), (22 11, 23 11, 23 12, 22 11))"
seed multipoints MULTIPOINT "" "MULTIPOINT ((1 1), (9 2))" "MULTIPOINT ((-4 -4))"
seed lines_z LINESTRINGZ "" "LINESTRING Z (0 0 1, 10 5 2, 3 3 3)"
seed points_zm POINTZM "-lco ZORIGIN=-50 -lco ZSCALE=8 -lco MORIGIN=0 -lco MSCALE=1000" \
  "POINT ZM (1 2 3 4)" "" "POINT ZM (-3 4.5 -6 0.25)"
seed multipoints_z MULTIPOINTZ "" "MULTIPOINT Z ((1 1 5), (9 2 -5))" "MULTIPOINT Z ((-4 -4 0))"
seed lines_m MULTILINESTRINGM "" "LINESTRING M (0 0 1, 10 5 2)" "MULTILINESTRING M ((-1 3 7, 2 8 6), (4 4 -1, 5 5 0))"
seed polygons_zm MULTIPOLYGONZM "" "POLYGON ZM ((0 0 1 2, 10 0 3 4, 10 5 5 6, 0 0 1 2))" "" \
  "POLYGON ZM ((20 10 0 0, 30 10 1 1, 30 15 2 2, 20 10 0 0), (22 11 -3 9, 23 11 -3 9, 23 12 -3 9, 22 11 -3 9))"
