# Sourced by the benchmark scripts: with LOAD=1, one busy process per processor runs beside the
# measurements (load_start), so that the figures show how the clients keep their pace on a machine whose
# processors are all taken; load_stop ends exactly those processes. Without LOAD both do nothing.

LOAD_PIDS=()

load_start() {
    [ "${LOAD:-0}" = 1 ] || return 0
    local i
    for i in $(seq "$(nproc)"); do
        ( while :; do :; done ) &
        LOAD_PIDS+=($!)
    done
    echo "beside $(nproc) busy processes (LOAD=1)"
}

load_stop() {
    local pid
    for pid in "${LOAD_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${LOAD_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    LOAD_PIDS=()
}
