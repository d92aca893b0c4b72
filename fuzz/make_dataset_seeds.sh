#!/usr/bin/env bash
# Makes the seeds of the dataset fuzz target: a small shapefile, GeoPackage,
# GeoJSON file and file geodatabase, each packed into the target's archive
# format (see dataset_fuzzer.cpp).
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

pack() {  # pack NAME FILE...
  local name=$1
  shift
  {
    printf 'TARVIK_FUZZ_ARCHIVE\n'
    local first=1
    for file in "$@"; do
      [ $first -eq 1 ] || printf '\n'
      first=0
      printf '@@FILE:%s\n' "${file#"$work"/}"
      cat "$file"
    done
  } >"$out/$name"
}
pack shapefile "$work"/roads.shp "$work"/roads.shx "$work"/roads.dbf "$work"/roads.prj
pack geopackage "$work"/city.gpkg
pack geojson "$work"/roads.geojson
pack filegdb "$work"/city.gdb/*
ls "$out"
