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
