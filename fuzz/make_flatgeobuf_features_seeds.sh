#!/usr/bin/env bash
# Writes seeds for fuzz_flatgeobuf_features into the folder given: small
# FlatGeobuf files made with GDAL's ogr2ogr, of each geometry type the
# reader reads itself, some with Z or M, with and without the spatial index.
set -euo pipefail
out=${1:?usage: make_flatgeobuf_features_seeds.sh FOLDER}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seed() {  # name, geometry type, WKT rows
  local name=$1 type=$2
  shift 2
  printf 'id,name,wkt\n' > "$work/$name.csv"
  local i=0
  for wkt in "$@"; do printf '%d,n%d,"%s"\n' $i $i "$wkt" >> "$work/$name.csv"; i=$((i + 1)); done
  for index in YES NO; do
    ogr2ogr -q -f FlatGeobuf -nlt "$type" -lco SPATIAL_INDEX=$index "$work/$name-$index.fgb" \
      "$work/$name.csv" -oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO
    cp "$work/$name-$index.fgb" "$out/$name-$index"
  done
}
seed points POINT "POINT (1 2)" "POINT (-0 0)" "POINT (-3 4.5)"
seed lines LINESTRING "LINESTRING (0 0,10 5)" "LINESTRING (-1 3,2 8)"
seed polygons POLYGON "POLYGON ((0 0,10 0,10 5,0 0),(1 1,2 1,2 2,1 1))" "POLYGON ((20 10,30 10,30 15,20 10))"
seed multipoints MULTIPOINT "MULTIPOINT ((1 1),(9 2))"
seed multilines MULTILINESTRING "MULTILINESTRING ((0 0,1 1),(2 2,3 -3))"
seed multipolygons MULTIPOLYGON "MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))"
seed mixed GEOMETRY "POINT (3 3)" "LINESTRING (0 0,-1 1)" "MULTIPOLYGON (((9 9,9 10,10 10,9 9)))"
seed points_z POINTZ "POINT Z (1 2 3)" "POINT Z (-0 0 -0)"
seed lines_m LINESTRINGM "LINESTRING M (0 0 1,10 5 -2)"
seed polygons_zm POLYGONZM "POLYGON ZM ((0 0 1 5,10 0 2 6,10 5 3 7,0 0 1 5),(1 1 -1 0,2 1 -1 0,2 2 -1 0,1 1 -1 0))"
seed multipolygons_z MULTIPOLYGONZ "MULTIPOLYGON Z (((0 0 7,1 0 8,1 1 9,0 0 7)),((5 5 0,6 5 0,6 6 0,5 5 0)))"
