# Sourced by the scripts that need the local stand-in of the service:
#   start_demo_service BUILD_DIR WORK_DIR [demo-service options...]
# starts it on a free loopback port, sets $port and $service_pid, and
# registers its stop (and WORK_DIR's removal) for the script's exit. Each
# start empties WORK_DIR/service.log, where the stand-in then writes one line
# per request ("GET /target -> 200, N bytes"); its own errors stay on the
# caller's standard error.
start_demo_service() {
    _build=$1
    _work=$2
    shift 2
    : > "$_work/service.log"
    "$_build/tools/demo-service/demo-service" --porta 0 --registro "$_work/service.log" "$@" \
        > "$_work/service.out" &
    service_pid=$!
    trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; rm -rf "$_work"' EXIT
    trap 'exit 130' INT TERM
    port=""
    for _ in $(seq 1 50); do
        port=$(sed -n 's/^porta \([0-9][0-9]*\)$/\1/p' "$_work/service.out" | head -n 1)
        [ -n "$port" ] && return 0
        sleep 0.1
    done
    echo "the stand-in service did not start" >&2
    exit 1
}
