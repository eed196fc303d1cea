#!/usr/bin/env bash
# A folder listing of many documents against a throw-away Apache httpd (mod_dav_fs, as in
# http_throughput.sh): curl's raw PROPFIND with the client's own request body, cadaver's ls of the folder,
# and the client's listing into its cached tree in a fresh process, in turn, RUNS times. The first run
# counts; the best of the runs is printed apart. Then the paired wall ratios, the client's peak RSS and the
# heap it keeps per cached child beyond the child's property text, the merge time per child for a
# folder of SMALL documents beside one of DOCUMENTS (the merge must stay linear), and the parser's speed
# on the saved reply (processor time, no network).
#
#   bench/listing.sh [BENCH_PROGRAM] [DOCUMENTS] [SMALL]
#   LOAD=1 bench/listing.sh ...
#
# BENCH_PROGRAM defaults to build/bench/vellox_listing_bench; DOCUMENTS to 10000, SMALL to 2000, RUNS to 5.
# LOAD=1 runs the timed listings beside a processor load of one busy process per core (bench/load.sh): a
# client that hands its work from thread to thread loses more to a busy machine than one loop does.
set -euo pipefail

BIN=${1:-build/bench/vellox_listing_bench}
DOCUMENTS=${2:-10000}
SMALL=${3:-2000}
RUNS=${RUNS:-5}

[ -x "$BIN" ] || { echo "no benchmark program at $BIN (build the target vellox_listing_bench)" >&2; exit 2; }
command -v cadaver > /dev/null || { echo "cadaver is not installed" >&2; exit 2; }
BIN=$(readlink -f "$BIN")

WORK=$(mktemp -d /tmp/vellox-listing-XXXXXX)
chmod 755 "$WORK"
. "$(dirname "$0")/apache-dav.sh"
. "$(dirname "$0")/load.sh"
APACHE_WORK=$WORK
cleanup() {
    load_stop
    apache_dav_cleanup
}
trap cleanup EXIT
mkdir -p "$WORK/htdocs/big" "$WORK/htdocs/small"
python3 - "$WORK/htdocs" "$DOCUMENTS" "$SMALL" <<'PY'
import os, sys
root, big, small = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for folder, count in (("big", big), ("small", small)):
    for i in range(count):
        with open(os.path.join(root, folder, f"document-{i:05}.txt"), "w") as f:
            f.write(f"content {i}\n")
PY

apache_dav_start "$WORK"
trap cleanup EXIT

BASE="http://127.0.0.1:$PORT"
calc() { python3 -c "print($1)"; }
"$BIN" body "$BASE/big/" > "$WORK/body.xml"
wall() {
    local start
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    calc "round($(date +%s.%N) - $start, 3)"
}
curl_list() {
    curl -s -o /dev/null -X PROPFIND -H "Depth: 1" -H 'Content-Type: text/xml; charset="utf-8"' \
        --data-binary @"$WORK/body.xml" "$BASE/big/"
}
cadaver_list() { printf 'ls\nquit\n' | cadaver -t "$BASE/big/"; }

# Apache builds the folder's property store on the first listing: one untimed round of each.
curl_list
cadaver_list > /dev/null 2>&1
"$BIN" list "$BASE/big/" > /dev/null

echo "load: $(uptime)"
load_start
echo "documents $DOCUMENTS, reply $(curl -s -X PROPFIND -H 'Depth: 1' --data-binary @"$WORK/body.xml" "$BASE/big/" | wc -c) bytes, $RUNS runs in turn"
printf '%-4s %9s %9s %9s %9s %9s %11s %10s %10s\n' run curl_s cadaver_s ours_s ours/curl ours/cad ours_cpu_s peak_MiB heap/child
ratios_curl=() ratios_cadaver=()
best_curl=1e9 best_cadaver=1e9 best_ours=1e9
for run in $(seq "$RUNS"); do
    c=$(wall curl_list)
    d=$(wall cadaver_list)
    read -r ours cpu rss children heap text merge < <("$BIN" list "$BASE/big/")
    rc=$(calc "round($ours / $c, 2)")
    rd=$(calc "round($ours / $d, 2)")
    ratios_curl+=("$rc")
    ratios_cadaver+=("$rd")
    best_curl=$(calc "min($best_curl, $c)")
    best_cadaver=$(calc "min($best_cadaver, $d)")
    best_ours=$(calc "min($best_ours, $ours)")
    printf '%-4s %9s %9s %9.3f %9s %9s %11.3f %10.1f %10s\n' "$run" "$c" "$d" "$ours" "$rc" "$rd" "$cpu" \
        "$(calc "$rss / 1024")" "$heap"
    if [ "$run" = 1 ]; then
        first="first run: ours/curl $rc, ours/cadaver $rd, peak RSS $(calc "round($rss / 1024, 1)") MiB, heap kept per child beyond its property text $heap bytes (property text $text bytes per child, $children children)"
    fi
done
echo "$first"
echo "best of $RUNS: curl $best_curl s, cadaver $best_cadaver s, ours $best_ours s (ours/curl $(calc "round($best_ours / $best_curl, 2)"), ours/cadaver $(calc "round($best_ours / $best_cadaver, 2)"))"
median() { calc "sorted([$(IFS=,; echo "$*")])[$# // 2]"; }
echo "median paired ratio: ours/curl $(median "${ratios_curl[@]}"), ours/cadaver $(median "${ratios_cadaver[@]}")"
load_stop
read -r _ _ _ small_children _ _ small_merge < <("$BIN" list "$BASE/small/")
read -r _ _ _ big_children _ _ big_merge < <("$BIN" list "$BASE/big/")
echo "merge into an empty folder: $small_merge us per child at $small_children, $big_merge us per child at $big_children"
curl -s -X PROPFIND -H 'Depth: 1' -H 'Content-Type: text/xml; charset="utf-8"' --data-binary @"$WORK/body.xml" \
    "$BASE/big/" > "$WORK/reply.xml"
echo "parse of the saved reply: $("$BIN" parse "$WORK/reply.xml" 2>/dev/null || echo "not measured by this program")"
