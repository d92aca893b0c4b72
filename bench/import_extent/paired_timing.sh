# Sourced by run.sh and true_extent.sh: times bench_extent against a
# `reference` command (defined by the caller, as is `reference_extent`) on
# one dataset, checks both give the same extent, and prints one row.
# Needs: $bench, $runs; sets status=1 on a differing extent or a missed target.

# Wall-clock microseconds of one run of a command, output discarded.
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
}

# The median of microsecond figures, in seconds.
median() {
    sort -n | awk '{ t[NR] = $1 } END {
        m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        printf "%.3f", m / 1e6 }'
}

# time_pair PATH TARGET LABEL: one row "LABEL ours reference ratio <= TARGET verdict".
time_pair() {
    local path=$1 target=$2 label=$3 ours theirs b r ratio verdict
    ours=$("$bench" "$path" | xargs printf '%.6f %.6f %.6f %.6f\n')
    theirs=$(reference_extent "$path")
    if [[ $ours != "$theirs" ]]; then
        echo "$label: extents differ: bench_extent $ours, GDAL $theirs" >&2
        status=1
    fi
    # One untimed run each warms the file cache; then the two alternate so
    # that drift in the machine's load hits both alike.
    seconds "$bench" "$path" > /dev/null
    seconds reference "$path" > /dev/null
    local bench_times=() reference_times=() i
    for ((i = 0; i < runs; i++)); do
        bench_times+=("$(seconds "$bench" "$path")")
        reference_times+=("$(seconds reference "$path")")
    done
    b=$(printf '%s\n' "${bench_times[@]}" | median)
    r=$(printf '%s\n' "${reference_times[@]}" | median)
    ratio=$(awk -v b="$b" -v r="$r" 'BEGIN { printf "%.2f", b / r }')
    verdict=$(awk -v q="$ratio" -v t="$target" 'BEGIN { print (q <= t ? "met" : "MISSED") }')
    [[ $verdict == met ]] || status=1
    printf '%-10s %10s s %10s s %7s  <= %s %s\n' "$label" "$b" "$r" "$ratio" "$target" "$verdict"
}
