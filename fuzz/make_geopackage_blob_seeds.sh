#!/usr/bin/env bash
# Writes seeds for fuzz_geopackage_blob into the folder given: the geometry
# blobs of a GeoPackage that GDAL's ogr2ogr writes, one file each, in every
# simple type, with Z and M, empties and nested collections.
set -euo pipefail
out=${1:?usage: make_geopackage_blob_seeds.sh FOLDER}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=(
  "POINT (1 2)" "POINT EMPTY" "POINT ZM (1 2 3 4)" "LINESTRING (0 0, 10 5)"
  "LINESTRING M (0 0 1, 1 1 2)" "POLYGON ((0 0, 10 0, 10 5, 0 0), (1 1, 2 1, 2 2, 1 1))"
  "POLYGON Z ((0 0 1, 10 0 2, 10 5 3, 0 0 1))" "MULTIPOINT ((1 1), EMPTY, (9 2))"
  "MULTILINESTRING ((0 0, 1 1), (2 2, 3 3))" "MULTIPOLYGON ZM (((0 0 1 2, 1 0 1 2, 1 1 1 2, 0 0 1 2)))"
  "GEOMETRYCOLLECTION (POINT (1 2), GEOMETRYCOLLECTION (LINESTRING (3 4, 5 6)), POLYGON EMPTY)"
  "CIRCULARSTRING (0 0, 1 1, 2 0)"
)
printf 'id,wkt\n' > "$work/rows.csv"
i=0
for wkt in "${rows[@]}"; do printf '%d,"%s"\n' $((i++)) "$wkt" >> "$work/rows.csv"; done
ogr2ogr -q -f GPKG -nlt GEOMETRY -nln rows "$work/rows.gpkg" "$work/rows.csv" \
  -oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO
python3 - "$work/rows.gpkg" "$out" <<'PY'
import sqlite3, sys
for fid, blob in sqlite3.connect(sys.argv[1]).execute(
        "SELECT fid, geom FROM rows WHERE geom IS NOT NULL"):
    with open("%s/blob_%02d" % (sys.argv[2], fid), "wb") as seed:
        seed.write(blob)
PY
