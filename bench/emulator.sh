#!/usr/bin/env bash
# The protocol emulator beside a throw-away Apache httpd (mod_dav_fs, as in listing.sh) on one folder of
# DOCUMENTS documents, in a repository of OBJECTS objects in all: a depth-1 listing of the folder asked
# with allprop and with the client's own request body, each server in turn (the first of a pair
# alternates), RUNS times; then WRITES documents put one after another on one connection to each, and how
# long the emulator takes to write its whole state once. Medians and the paired ratios are printed, with
# the load of the machine before and after.
#
#   bench/emulator.sh [BENCH_PROGRAM] [DOCUMENTS] [OBJECTS]
#
# BENCH_PROGRAM (it prints the client's request body) defaults to build/bench/vellox_listing_bench;
# DOCUMENTS to 10000, OBJECTS to 14000, RUNS to 5, WRITES to 200; EMULATOR names the folder of another
# emulator to measure (an older one, for a before and after).
set -euo pipefail

BIN=${1:-build/bench/vellox_listing_bench}
DOCUMENTS=${2:-10000}
OBJECTS=${3:-14000}
RUNS=${RUNS:-5}
WRITES=${WRITES:-200}
HERE=$(cd "$(dirname "$0")" && pwd)
EMULATOR=${EMULATOR:-$HERE/../tests/emulator}

[ -x "$BIN" ] || { echo "no benchmark program at $BIN (build the target vellox_listing_bench)" >&2; exit 2; }
BIN=$(readlink -f "$BIN")

WORK=$(mktemp -d /tmp/vellox-emulator-bench-XXXXXX)
chmod 755 "$WORK"
. "$HERE/apache-dav.sh"
APACHE_WORK=$WORK
EMULATOR_PID=
cleanup() {
    [ -n "$EMULATOR_PID" ] && kill "$EMULATOR_PID" 2>/dev/null && wait "$EMULATOR_PID" 2>/dev/null
    apache_dav_cleanup
}
trap cleanup EXIT
echo "load before: $(uptime)"

# The same documents for both; the emulator's repository holds the rest of OBJECTS in a second folder.
mkdir -p "$WORK/htdocs/big" "$WORK/repository/tree/Contents/big" "$WORK/repository/tree/Contents/more"
python3 - "$WORK" "$DOCUMENTS" "$OBJECTS" <<'PY'
import os, sys
work, documents, objects = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(documents):
    for folder in ("htdocs/big", "repository/tree/Contents/big"):
        with open(os.path.join(work, folder, f"document-{i:05}.txt"), "w") as f:
            f.write(f"content {i}\n")
for i in range(max(0, objects - documents)):
    with open(os.path.join(work, "repository/tree/Contents/more", f"other-{i:05}.txt"), "w") as f:
        f.write(f"other {i}\n")
PY
cp "$EMULATOR/sample/users.json" "$WORK/users.json"

apache_dav_start "$WORK"
APACHE="http://127.0.0.1:$PORT/big/"
python3 "$EMULATOR/vellox_emulator.py" --repo "$WORK/repository" --users "$WORK/users.json" --port 0 \
    --port-file "$WORK/port" --auth basic --quiet > "$WORK/emulator.out" 2>&1 &
EMULATOR_PID=$!
for _ in $(seq 600); do [ -s "$WORK/port" ] && break; sleep 0.1; done
[ -s "$WORK/port" ] || { echo "the emulator did not start:" >&2; cat "$WORK/emulator.out" >&2; exit 1; }
EMU="http://127.0.0.1:$(cat "$WORK/port")/Contents/big/"

"$BIN" body "$APACHE" > "$WORK/body.xml"
: > "$WORK/empty.xml"
calc() { python3 -c "print($1)"; }
median() { calc "sorted([$(IFS=,; echo "$*")])[$# // 2]"; }
# list FOLDER BODY: the seconds until the whole reply of a depth-1 listing of the folder is in.
list() {
    curl -s -o /dev/null -w '%{time_total}' -u admin:admin -X PROPFIND -H "Depth: 1" \
        -H 'Content-Type: text/xml; charset="utf-8"' --data-binary @"$2" "$1"
}
size() {
    curl -s -u admin:admin -X PROPFIND -H "Depth: 1" --data-binary @"$2" "$1" | wc -c
}
objects=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))['objects']))" \
    "$WORK/repository/state.json")

# Apache builds the folder's property store on the first listing: one untimed round of each.
for body in empty body; do list "$APACHE" "$WORK/$body.xml" > /dev/null; list "$EMU" "$WORK/$body.xml" > /dev/null; done

echo "folder of $DOCUMENTS documents, emulator repository of $objects objects, $RUNS runs in turn"
for body in empty body; do
    what=$([ $body = empty ] && echo "allprop" || echo "client's body")
    echo "listing with $what: reply apache $(size "$APACHE" "$WORK/$body.xml") bytes, emulator $(size "$EMU" "$WORK/$body.xml") bytes"
    printf '%-4s %10s %10s %9s\n' run apache_s emulator_s emu/apache
    apache=() emulator=() ratios=()
    for run in $(seq "$RUNS"); do
        if [ $((run % 2)) = 1 ]; then
            a=$(list "$APACHE" "$WORK/$body.xml"); e=$(list "$EMU" "$WORK/$body.xml")
        else
            e=$(list "$EMU" "$WORK/$body.xml"); a=$(list "$APACHE" "$WORK/$body.xml")
        fi
        r=$(calc "round($e / $a, 2)")
        apache+=("$a") emulator+=("$e") ratios+=("$r")
        printf '%-4s %10.3f %10.3f %9s\n' "$run" "$a" "$e" "$r"
    done
    echo "median ($what): apache $(median "${apache[@]}") s, emulator $(median "${emulator[@]}") s, paired emu/apache $(median "${ratios[@]}")"
done

# WRITES small documents put one after another on one kept-alive connection, per request.
python3 - "$APACHE" "$EMU" "$WRITES" "$RUNS" <<'PY'
import base64, http.client, statistics, sys, time, urllib.parse
apache, emu, writes, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
auth = {"Authorization": "Basic " + base64.b64encode(b"admin:admin").decode()}

def put_all(folder, tag):
    url = urllib.parse.urlsplit(folder)
    c = http.client.HTTPConnection(url.hostname, url.port, timeout=60)
    times = []
    for i in range(writes):
        start = time.perf_counter()
        c.request("PUT", f"{url.path}w{tag}-{i:05}.txt", body=b"written\n", headers=auth)
        r = c.getresponse()
        r.read()
        times.append(time.perf_counter() - start)
        if r.status not in (200, 201, 204):
            raise SystemExit(f"PUT to {folder} answered {r.status}")
    c.close()
    return statistics.median(times) * 1000, max(times) * 1000

print(f"{writes} PUTs of new documents in turn, per request (ms)")
print(f"{'run':<4} {'apache_med':>10} {'emu_med':>10} {'emu_max':>10}")
meds = []
for run in range(runs):
    order = [("apache", apache), ("emu", emu.replace("/Contents/big/", "/Contents/more/"))]
    results = {name: put_all(folder, run) for name, folder in (order if run % 2 == 0 else order[::-1])}
    meds.append((results["apache"][0], results["emu"][0], results["emu"][1]))
    print(f"{run + 1:<4} {results['apache'][0]:>10.2f} {results['emu'][0]:>10.2f} {results['emu'][1]:>10.2f}")
print("median of the runs: apache %.2f ms, emulator %.2f ms a write (slowest emulator write %.1f ms)"
      % tuple(statistics.median(m[i] for m in meds) for i in range(3)))
url = urllib.parse.urlsplit(emu)
times = []
for _ in range(runs):
    c = http.client.HTTPConnection(url.hostname, url.port, timeout=60)
    c.request("PROPPATCH", "/Contents/more/", headers=auth, body=(
        '<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:V="VELLOX:"><D:set><D:prop>'
        f'<V:Note>{time.time()}</V:Note></D:prop></D:set></D:propertyupdate>').encode())
    c.getresponse().read()
    start = time.perf_counter()
    c.request("POST", "/_emulator/save")
    c.getresponse().read()
    times.append(time.perf_counter() - start)
    c.close()
print(f"the emulator's whole state written once (in the background, after a quiet moment): median "
      f"{statistics.median(times) * 1000:.0f} ms")
PY
echo "load after: $(uptime)"
