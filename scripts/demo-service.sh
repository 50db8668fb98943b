#!/usr/bin/env bash
# Starts or stops the demo SOAP service (python3-spyne) on 127.0.0.1:18080, the address in the
# bundled proxy/samples/DemoService.wsdl.
#
#   bash scripts/demo-service.sh start    # in the background; returns once it answers
#   bash scripts/demo-service.sh status
#   bash scripts/demo-service.sh stop
#
# Its pid file and log live in a private folder under ${XDG_RUNTIME_DIR:-/tmp}.
set -euo pipefail

port=18080
url="http://127.0.0.1:${port}/"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
service="${root}/proxy/demo/demo_service.py"
state="${XDG_RUNTIME_DIR:-/tmp}/brelim-demo-service-$(id -u)"
pidfile="${state}/demo-service.pid"
logfile="${state}/demo-service.log"
ready_timeout=10 # seconds
stop_timeout=5   # seconds

die() {
    echo "demo-service: $*" >&2
    exit 1
}

# The state folder is ours alone: made with mode 0700, refused when it is a link or belongs to
# someone else (under /tmp anyone could have made it first).
state_folder() {
    if [ ! -e "$state" ]; then
        (umask 077 && mkdir "$state") || die "cannot create $state"
    fi
    [ -d "$state" ] && [ ! -L "$state" ] && [ -O "$state" ] ||
        die "$state is not a folder of this user; remove it or set XDG_RUNTIME_DIR"
    chmod 0700 "$state"
}

# The pid of the running demo service, checked against the process's command line so that a
# stale pid file never stops some other process that got the same id.
running_pid() {
    [ -f "$pidfile" ] && [ ! -L "$pidfile" ] || return 1
    local pid
    pid="$(head -c 32 "$pidfile" | tr -cd '0-9')"
    [ -n "$pid" ] && [ -r "/proc/${pid}/cmdline" ] || return 1
    tr '\0' ' ' <"/proc/${pid}/cmdline" | grep -qF -- "$service" || return 1
    echo "$pid"
}

answers() {
    curl -q -s -f -o /dev/null --max-time 2 --noproxy '*' "${url}?wsdl"
}

port_taken() {
    (exec 3<>"/dev/tcp/127.0.0.1/${port}") 2>/dev/null
}

start() {
    state_folder
    if pid="$(running_pid)"; then
        echo "The demo service already runs at ${url} (pid ${pid})."
        return 0
    fi
    port_taken && die "127.0.0.1:${port} is taken by another program; stop it first"
    [ -x /usr/bin/python3 ] || die "/usr/bin/python3 is missing; run scripts/install-deps.sh"

    # Debian's python sees Debian's spyne; -B keeps the source tree free of bytecode files.
    nohup /usr/bin/python3 -B "$service" --host 127.0.0.1 --port "$port" </dev/null >"$logfile" 2>&1 &
    local pid=$!
    local tmp
    tmp="$(mktemp "${state}/pid.XXXXXX")"
    echo "$pid" >"$tmp"
    mv -f "$tmp" "$pidfile"

    local waited=0
    until answers; do
        if ! kill -0 "$pid" 2>/dev/null; then
            rm -f "$pidfile"
            tail -n 20 "$logfile" >&2 || true
            die "the demo service stopped at start (log: ${logfile})"
        fi
        if [ "$waited" -ge $((ready_timeout * 10)) ]; then
            kill "$pid" 2>/dev/null || true
            rm -f "$pidfile"
            die "the demo service did not answer within ${ready_timeout} s (log: ${logfile})"
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    echo "The demo service runs at ${url} (pid ${pid}); WSDL at ${url}?wsdl."
    echo "Stop it with: bash scripts/demo-service.sh stop"
}

stop() {
    local pid
    if ! pid="$(running_pid)"; then
        rm -f "$pidfile"
        echo "The demo service is not running."
        return 0
    fi
    kill -TERM "$pid"
    local waited=0
    while kill -0 "$pid" 2>/dev/null; do
        if [ "$waited" -ge $((stop_timeout * 10)) ]; then
            kill -KILL "$pid" 2>/dev/null || true
            break
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    rm -f "$pidfile"
    echo "The demo service stopped (pid ${pid})."
}

status() {
    local pid
    if pid="$(running_pid)" && answers; then
        echo "The demo service runs at ${url} (pid ${pid})."
    else
        echo "The demo service is not running."
        return 3
    fi
}

case "${1:-}" in
start) start ;;
stop) stop ;;
status) status ;;
*)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
