#!/usr/bin/env bash
# Times the extent of a shapefile read into another coordinate system, every
# vertex transformed (Import's Reproject), against ogr2ogr -t_srs writing
# the same data and against the read without reprojection, and checks that
# the extent equals that of ogr2ogr's output. Usage:
#   reprojection.sh PATH/TO/bench_extent
# Environment: RUNS (default 5), POLYGONS (default 200000, of 21 vertices
# each), DATA_DIR (where the dataset is made once and kept).
set -euo pipefail

bench=${1:?usage: reprojection.sh PATH/TO/bench_extent}
runs=${RUNS:-5}
polygons=${POLYGONS:-200000}
data=${DATA_DIR:-${TMPDIR:-/tmp}/tarvik-reprojection-bench-$polygons}
source_system=EPSG:4267
target_system=EPSG:32618

if [[ ! -f $data/complete ]]; then
    echo "Making $polygons polygons of 21 vertices in $data (once)..."
    rm -rf "$data" && mkdir -p "$data"
    # Small rings all over North Carolina's size, in NAD27 degrees.
    awk -v n="$polygons" 'BEGIN {
        srand(7); print "id;wkt"
        for (i = 1; i <= n; i++) {
            x = -84.3 + rand() * 8.8; y = 33.9 + rand() * 2.7; w = "POLYGON(("
            for (k = 0; k < 20; k++) {
                a = 6.283185307179586 * k / 20
                w = w sprintf("%.7f %.7f,", x + 0.01 * cos(a), y + 0.008 * sin(a))
            }
            printf "%d;%s%.7f %.7f))\n", i, w, x + 0.01, y
        }
    }' > "$data/rings.csv"
    ogr2ogr -f "ESRI Shapefile" "$data/rings.shp" "$data/rings.csv" -oo SEPARATOR=SEMICOLON \
        -oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO -a_srs "$source_system" -nln rings
    touch "$data/complete"
fi

output=$data/written.fgb
write_reference() { rm -f "$output"; ogr2ogr -f FlatGeobuf -t_srs "$target_system" "$output" "$data/rings.shp"; }
# The exact extent of what ogr2ogr wrote, from its geometries.
written_extent() {
    ogrinfo -ro -dialect SQLite -sql "SELECT MIN(ST_MinX(geometry)), MIN(ST_MinY(geometry)),
        MAX(ST_MaxX(geometry)), MAX(ST_MaxY(geometry)) FROM rings" "$output" |
        sed -n 's/^ *M[IA][NX](.*= //p' | xargs printf '%.3f %.3f %.3f %.3f\n'
}

write_reference
ours=$("$bench" "$data/rings.shp" "$target_system" | xargs printf '%.3f %.3f %.3f %.3f\n')
theirs=$(written_extent)
status=0
if [[ $ours != "$theirs" ]]; then
    echo "extents differ: ours $ours, ogr2ogr's output $theirs" >&2
    status=1
fi

microseconds() { local s e; s=$(date +%s%N); "$@" > /dev/null; e=$(date +%s%N); echo $(( (e - s) / 1000 )); }
median() { sort -n | awk '{ t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.3f", m / 1e6 }'; }
reprojected=() plain=() reference=()
for ((i = 0; i < runs; i++)); do
    reprojected+=("$(microseconds "$bench" "$data/rings.shp" "$target_system")")
    plain+=("$(microseconds "$bench" "$data/rings.shp")")
    reference+=("$(microseconds write_reference)")
done
r=$(printf '%s\n' "${reprojected[@]}" | median)
p=$(printf '%s\n' "${plain[@]}" | median)
w=$(printf '%s\n' "${reference[@]}" | median)
vertices=$((polygons * 21))
printf 'vertices                  %d\n' "$vertices"
printf 'reprojected read (ours)   %s s  %.1f million vertices/s\n' "$r" "$(awk -v v="$vertices" -v t="$r" 'BEGIN { print v / t / 1e6 }')"
printf 'read without reprojection %s s\n' "$p"
printf 'ogr2ogr -t_srs            %s s  (ours %.2fx)\n' "$w" "$(awk -v a="$r" -v b="$w" 'BEGIN { print a / b }')"
exit $status
