#!/usr/bin/env bash
# Throughput of the HTTP client against curl: a GET and a PUT of one large file over loopback, plain and
# TLS, against a throw-away Apache httpd (static files, mod_dav for PUT) and a throw-away nginx (its WebDAV
# module) serving the same folder. Prints MiB/s and our/curl ratio, one server's rows after the other's.
# Apache's mod_dav serves a transfer on one worker thread that is busy for the transfer's whole wall time,
# so there both clients wait on the server; nginx is not the bottleneck and shows the client's own speed.
#
#   bench/http_throughput.sh [BENCH_PROGRAM] [SIZE_MIB]
#
# BENCH_PROGRAM defaults to build/bench/vellox_http_bench; SIZE_MIB to 1024 (1 GiB). Each transfer runs
# three times (RUNS), curl and ours in turn; the best run and the least processor time the client spent
# are printed, and beside them the median of the runs' ratios and of each one's processor time.
# The client sends an upload chunked, curl with its length; the PUT-chunked row has curl send the
# same framing, as the server's work per byte differs between the two. SERVERS (apache nginx), SCHEMES
# (http https) and OPS (GET PUT PUT-chunked) choose the rows. LOAD=1 runs the transfers beside one busy
# process per processor (bench/load.sh).
set -euo pipefail

BIN=${1:-build/bench/vellox_http_bench}
SIZE_MIB=${2:-1024}
RUNS=${RUNS:-3}

[ -x "$BIN" ] || { echo "no benchmark program at $BIN (build the target vellox_http_bench)" >&2; exit 2; }
BIN=$(readlink -f "$BIN")

# The server's files lie in memory where there is room (the file, its served copy, two uploads and the
# server's temporary copy of one), so that an upload measures the transfer rather than the disk's
# write-back of the run before it. Room means free memory too: files in /dev/shm take it from everything
# else on the machine.
TMP_ROOT=/tmp
available_mib=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
if [ -d /dev/shm ] && [ "$(df -Pm /dev/shm | awk 'NR == 2 { print $4 }')" -gt $((SIZE_MIB * 5)) ] &&
    [ "${available_mib:-0}" -gt $((SIZE_MIB * 8)) ]; then
    TMP_ROOT=/dev/shm
fi
WORK=$(mktemp -d "$TMP_ROOT/vellox-bench-XXXXXX")
chmod 755 "$WORK"
. "$(dirname "$0")/apache-dav.sh"
. "$(dirname "$0")/nginx-dav.sh"
. "$(dirname "$0")/load.sh"
APACHE_WORK=$WORK
cleanup() {
    load_stop
    nginx_dav_stop
    apache_dav_cleanup
}
trap cleanup EXIT
mkdir -p "$WORK/htdocs"
head -c $((SIZE_MIB * 1048576)) /dev/urandom > "$WORK/data.bin"
cp "$WORK/data.bin" "$WORK/htdocs/data.bin"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost \
    -keyout "$WORK/server.key" -out "$WORK/server.crt" 2>/dev/null

apache_dav_start "$WORK" "$WORK/server.crt" "$WORK/server.key"
trap cleanup EXIT
nginx_dav_start "$WORK" "$WORK/server.crt" "$WORK/server.key"
echo "load: $(uptime)"

BYTES=$((SIZE_MIB * 1048576))
calc() { python3 -c "print($1)"; }
median() { calc "round(sorted([$(IFS=,; echo "$*")])[$# // 2], 2)"; }
# One timed run: wall-clock seconds and the client's processor time (user and system).
timed() {
    /usr/bin/time -f "%e %U %S" -o "$WORK/time" "$@" > /dev/null
    local t user sys
    read -r t user sys < "$WORK/time"
    echo "$t $(calc "round($user + $sys, 2)")"
}
# Runs curl and ours in turn RUNS times, the one first and then the other, so that both meet the same
# state of the machine, and prints the best wall time and the least processor time of each, then the
# median of the runs' curl/ours wall ratios and the median processor time of each:
# "curl_wall curl_cpu ours_wall ours_cpu median_ratio median_curl_cpu median_ours_cpu". The loopback
# figures swing with the machine; the client's own processor time much less.
compare() {
    local op=$1 base=$2
    local cw="" cc="" ow="" oc="" t c run_cw run_ow
    local ratios=() curl_cpus=() ours_cpus=()
    for run in $(seq $RUNS); do
        local order="curl ours"
        [ $((run % 2)) = 0 ] && order="ours curl"
        for who in $order; do
            rm -f "$WORK/htdocs/put-$who.bin"
            if [ $op = GET ] && [ $who = curl ]; then
                read -r t c <<< "$(timed curl -sfk -o /dev/null "$base/data.bin")"
            elif [ $op = GET ]; then
                read -r t c <<< "$(timed "$BIN" get "$base/data.bin")"
            elif [ $who = curl ] && [ $op = PUT-chunked ]; then
                read -r t c <<< "$(timed curl -sfk -o /dev/null -H "Transfer-Encoding: chunked" \
                    -T "$WORK/data.bin" "$base/put-curl.bin")"
            elif [ $who = curl ]; then
                read -r t c <<< "$(timed curl -sfk -o /dev/null -T "$WORK/data.bin" "$base/put-curl.bin")"
            else
                read -r t c <<< "$(timed "$BIN" put "$base/put-ours.bin" "$WORK/data.bin")"
            fi
            if [ $who = curl ]; then
                run_cw=$t
                curl_cpus+=("$c")
                if [ -z "$cw" ] || [ "$(calc "int($t < $cw)")" = 1 ]; then cw=$t; fi
                if [ -z "$cc" ] || [ "$(calc "int($c < $cc)")" = 1 ]; then cc=$c; fi
            else
                run_ow=$t
                ours_cpus+=("$c")
                if [ -z "$ow" ] || [ "$(calc "int($t < $ow)")" = 1 ]; then ow=$t; fi
                if [ -z "$oc" ] || [ "$(calc "int($c < $oc)")" = 1 ]; then oc=$c; fi
            fi
        done
        ratios+=("$(calc "$run_cw / $run_ow")")
    done
    echo "$cw $cc $ow $oc $(median "${ratios[@]}") $(median "${curl_cpus[@]}") $(median "${ours_cpus[@]}")"
}
rate() { calc "round($BYTES / $1 / 1048576, 1)"; }

echo "$(numfmt --to=iec $BYTES)B a transfer, $RUNS runs in turn"
load_start
printf '%-7s %-6s %-11s %12s %12s %7s %12s %12s %9s %11s %11s\n' server scheme op "curl MiB/s" "ours MiB/s" \
    ratio "curl CPU s" "ours CPU s" "med ratio" "med curl s" "med ours s"
for server in ${SERVERS:-apache nginx}; do
    for scheme in ${SCHEMES:-http https}; do
        if [ $server = apache ]; then http_port=$PORT tls_port=$TLS_PORT
        else http_port=$NGINX_PORT tls_port=$NGINX_TLS_PORT; fi
        if [ $scheme = http ]; then base="http://127.0.0.1:$http_port"; else base="https://localhost:$tls_port"; fi
        for op in ${OPS:-GET PUT PUT-chunked}; do
            read -r cw cc ow oc mr mcc moc <<< "$(compare $op "$base")"
            printf '%-7s %-6s %-11s %12s %12s %7s %12s %12s %9s %11s %11s\n' $server $scheme $op "$(rate "$cw")" \
                "$(rate "$ow")" "$(calc "round($cw / $ow, 2)")" "$cc" "$oc" "$mr" "$mcc" "$moc"
        done
    done
done
load_stop
echo "load after: $(uptime)"
[ ! -e "$WORK/htdocs/put-ours.bin" ] || cmp -s "$WORK/data.bin" "$WORK/htdocs/put-ours.bin" || { echo "uploaded file differs from the source" >&2; exit 1; }
