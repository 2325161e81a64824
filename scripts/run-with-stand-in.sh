#!/usr/bin/env bash
# Starts Qiro. Unless SERVER_BASE_URL is set, it first starts the stand-in
# cloud on 127.0.0.1 (a free port), points Qiro at it, and stops it when Qiro
# exits. It also starts a simulated ESC/POS printer on a free loopback port
# (QIRO_PRINTER_SIMULATOR=0 leaves it out), which writes each ticket it
# receives as a PNG into QIRO_TICKETS_DIR (default: $TMPDIR/qiro-tickets).
# Without a display it runs under xvfb-run.
set -uo pipefail
bin=${1:-build/bin}
shift || true

run_qiro() {
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        "$bin/Qiro" "$@"
    else
        echo "no display: starting under xvfb-run"
        xvfb-run -a "$bin/Qiro" "$@"
    fi
}

if [ -n "${SERVER_BASE_URL:-}" ]; then
    run_qiro "$@"
    exit $?
fi

dir=$(mktemp -d)
"$bin/qiro_stand_in_cloud" --port 0 --port-file "$dir/port" &
pid=$!
printer_pid=
trap 'exit 143' TERM INT
trap 'kill "$pid" $printer_pid 2>/dev/null; wait "$pid" $printer_pid 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 1 100); do
    [ -s "$dir/port" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "the stand-in cloud did not start" >&2; exit 1; }
    sleep 0.1
done
[ -s "$dir/port" ] || { echo "the stand-in cloud did not report its port" >&2; exit 1; }
port=$(cat "$dir/port")

# A printer to add in the print agent's window: its address is printed below.
if [ "${QIRO_PRINTER_SIMULATOR:-1}" != 0 ] && [ -x "$bin/qiro_printer_simulator" ]; then
    tickets="${QIRO_TICKETS_DIR:-${TMPDIR:-/tmp}/qiro-tickets}"
    "$bin/qiro_printer_simulator" --tickets-dir "$tickets" --port-file "$dir/printer_port" &
    printer_pid=$!
    for _ in $(seq 1 50); do
        [ -s "$dir/printer_port" ] && break
        sleep 0.1
    done
    if [ -s "$dir/printer_port" ]; then
        echo "A simulated receipt printer listens on 127.0.0.1:$(cat "$dir/printer_port");" \
            "add it in the print agent's window (network printer, ESC/POS). Its tickets are written to $tickets"
    else
        echo "the printer simulator did not start" >&2
    fi
fi
# "127.1" is 127.0.0.1 spelled so that the print agent, which Qiro starts,
# does not take it for a development leftover and swap in the real cloud.
export SERVER_BASE_URL="http://127.1:$port"
export WS_BASE_URL="ws://127.1:$port"
# Trying the app on one machine: the agent announces itself and listens on
# loopback only.
export QIRO_AGENT_PRESENCE="${QIRO_AGENT_PRESENCE:-loopback}"
export QIRO_LAN_HUB="${QIRO_LAN_HUB:-loopback}"
export QIRO_LAN_DISCOVERY="${QIRO_LAN_DISCOVERY:-loopback}"
export QIRO_LOCAL_SERVER_ADDRESS="${QIRO_LOCAL_SERVER_ADDRESS:-127.0.0.1}"
echo "Qiro talks to the stand-in cloud at $SERVER_BASE_URL"
run_qiro "$@"
