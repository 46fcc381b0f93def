#!/usr/bin/env bash
# Cold start to the first painted frame: the pelorin program (fresh profile, so the school place
# in Arabic) against a bare Qt window of the same size, both in one run under one virtual display.
#   bench/startup.sh [BUILD_DIR] [RUNS]
# Each run starts a new process and times it from exec to the first painted frame. The page cache
# is dropped before each run when the machine allows it (root); otherwise the first run of each
# program is the coldest and is shown apart.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
RUNS=${2:-15}
PELORIN="$BUILD/pelorin"
BARE="$BUILD/bench/bare_window"
for program in "$PELORIN" "$BARE"; do
    [ -x "$program" ] || { echo "missing $program: build first (./pelorin.sh build)" >&2; exit 1; }
done

if [ -z "${BENCH_INSIDE_XVFB:-}" ] && [ -z "${DISPLAY:-}" ]; then
    exec env BENCH_INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 1600x900x24" "$0" "$BUILD" "$RUNS"
fi

drop_caches() {
    if [ -w /proc/sys/vm/drop_caches ]; then sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true; fi
}

# Prints the milliseconds from exec to the first frame the program reports.
measure() {
    local start end
    start=$(date +%s%6N)
    end=$(PELORIN_EXIT_AFTER_FIRST_FRAME=1 "$@" 2>/dev/null | awk '/^first-frame/ {print $2}')
    [ -n "$end" ] || { echo "no frame from $1" >&2; return 1; }
    echo "scale=1; ($end - $start) / 1000" | bc
}

summary() {  # name, then the times
    local name=$1; shift
    local first=$1
    local sorted median
    sorted=$(printf '%s\n' "$@" | sort -n)
    median=$(echo "$sorted" | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}')
    printf '%-12s first %7s ms   median %7s ms   min %7s ms   max %7s ms   (%d runs)\n' \
        "$name" "$first" "$median" "$(echo "$sorted" | head -1)" "$(echo "$sorted" | tail -1)" "$#"
}

pelorin_times=()
bare_times=()
for i in $(seq "$RUNS"); do
    # A fresh profile every time: no school, the first place drawn from an empty store.
    profile=$(mktemp -d)
    drop_caches
    pelorin_times+=("$(measure "$PELORIN" --profile "$profile" --directory http://127.0.0.1:9)")
    rm -rf "$profile"
    drop_caches
    bare_times+=("$(measure "$BARE")")
done
echo "Cold start to first painted frame, $(nproc) cores, $(uname -r)"
summary pelorin "${pelorin_times[@]}"
summary bare-qt "${bare_times[@]}"
