#!/usr/bin/env bash
# Writes seeds for fuzz_shapefile_records into the folder given: small
# shapefiles made with GDAL's ogr2ogr, each as a 4-byte little-endian .shp
# size, the .shp and the .shx.
set -euo pipefail
out=${1:?usage: make_shapefile_records_seeds.sh FOLDER}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seed() {  # name, geometry type, WKT rows
  local name=$1 type=$2
  shift 2
  printf 'id,wkt\n' > "$work/$name.csv"
  local i=0
  for wkt in "$@"; do printf '%d,"%s"\n' $((i++)) "$wkt" >> "$work/$name.csv"; done
  ogr2ogr -q -f "ESRI Shapefile" -nlt "$type" "$work/$name.shp" "$work/$name.csv" \
    -oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO
  local size
  size=$(stat -c %s "$work/$name.shp")
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((size & 255)) $((size >> 8 & 255)) \
    $((size >> 16 & 255)) $((size >> 24 & 255)))" > "$out/$name"
  cat "$work/$name.shp" "$work/$name.shx" >> "$out/$name"
}
seed points POINT "POINT (1 2)" "" "POINT (-3 4.5)"
seed lines LINESTRING "LINESTRING (0 0, 10 5)" "LINESTRING (-1 3, 2 8)"
seed polygons POLYGON "POLYGON ((0 0, 10 0, 10 5, 0 0))" "" "POLYGON ((20 10, 30 10, 30 15, 20 10))"
seed multipoints MULTIPOINT "MULTIPOINT ((1 1), (9 2))"
seed polygons_zm POLYGONZM "POLYGON ZM ((0 0 1 2, 10 0 1 2, 10 5 1 2, 0 0 1 2), (2 1 1 2, 3 1 1 2, 3 2 1 2, 2 1 1 2))"
seed lines_z LINESTRINGZ "LINESTRING Z (0 0 1, 10 5 2, 3 3 3)" "" "LINESTRING Z (-1 3 0, 2 8 0)"
seed multipoints_m MULTIPOINTM "MULTIPOINT M ((1 1 5), (9 2 6))"
seed points_zm POINTZM "POINT ZM (1 2 3 4)" "POINT ZM (-5 6 7 8)"
# Zero bounds whose sign depends on the parts' order.
seed zero_sign_lines MULTILINESTRING "MULTILINESTRING ((-0 1, 1 2), (0 3, 2 4))" "MULTILINESTRING ((0 -0, -0 1))"
seed zero_sign_rings MULTIPOLYGON "MULTIPOLYGON (((-0 1, -0 2, 1 2, 1 1, -0 1)), ((0 3, 0 4, 1 4, 1 3, 0 3)))"
# Z without M, M alone, and Z and M zeros of both signs.
seed points_z POINTZ "POINT Z (1 2 3)" "POINT Z (-5 6 -0)"
seed polygons_m POLYGONM "POLYGON M ((0 0 0, 10 0 -0, 10 5 3, 0 0 0), (2 1 -0, 3 1 -0, 3 2 -0, 2 1 -0))"
seed lines_zm MULTILINESTRINGZM "MULTILINESTRING ZM ((0 0 -0 1, 1 1 2 0), (2 2 0 -0, 3 3 0 5))"
