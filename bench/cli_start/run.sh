#!/usr/bin/env bash
# Times the program's own start, which is inside every figure of a command:
# `tarvik analyze --finest` of a one-point GeoJSON file and of a one-point
# shapefile against `ogrinfo -ro -so -al` of the same file, and
# `tarvik --version` against `ogrinfo --version`, with hyperfine (whole
# processes, no shell, three warm-up runs each), and prints their medians.
# Usage: run.sh PATH/TO/tarvik [PATH/TO/OTHER/tarvik]
# A second program (another build, with its modules and libraries beside it)
# is timed in the same rows.
# Environment: RUNS (timed runs per command, default 40), CPUS (a taskset
# list, "0,1": every command runs on those cores only; default all).
set -euo pipefail
tarvik=${1:?usage: run.sh PATH/TO/tarvik [PATH/TO/OTHER/tarvik]}
programs=("$tarvik")
[[ -n ${2:-} ]] && programs+=("$2")
runs=${RUNS:-40}
pin=()
[[ -n ${CPUS:-} ]] && pin=(taskset -c "$CPUS")

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
cat > "$data/point.geojson" <<'JSON'
{"type":"FeatureCollection","features":[{"type":"Feature","properties":{},
"geometry":{"type":"Point","coordinates":[500000,4000000]}}]}
JSON
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:32633 "$data/point.shp" "$data/point.geojson"

# row LABEL COMMAND...: each command's median wall time in milliseconds.
row() {
    local label=$1 json=$data/row.json
    shift
    "${pin[@]}" hyperfine -N --style none --warmup 3 --runs "$runs" \
        --export-json "$json" "$@" > /dev/null
    python3 - "$label" "$json" <<'PY'
import json, sys
label, path = sys.argv[1:]
for result in json.load(open(path))["results"]:
    print(f"{label:<16} {result['median'] * 1000:7.1f} ms  {result['command']}")
PY
}

for file in point.geojson point.shp; do
    commands=()
    for program in "${programs[@]}"; do commands+=("$program analyze --finest $data/$file"); done
    row "$file" "${commands[@]}" "ogrinfo -ro -so -al $data/$file"
done
commands=()
for program in "${programs[@]}"; do commands+=("$program --version"); done
row "--version" "${commands[@]}" "ogrinfo --version"
