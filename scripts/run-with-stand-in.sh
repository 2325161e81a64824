#!/usr/bin/env bash
# Starts Qiro. Unless SERVER_BASE_URL is set, it first starts the stand-in
# cloud on 127.0.0.1 (the port of the last run, or a free one), points Qiro at
# it, and stops it when Qiro exits. It also starts a simulated ESC/POS printer
# on a loopback port (again the last run's when free; QIRO_PRINTER_SIMULATOR=0
# leaves it out), which writes each ticket it receives as a PNG into
# QIRO_TICKETS_DIR (default: $TMPDIR/qiro-tickets).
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
pid=
printer_pid=
trap 'exit 143' TERM INT
trap 'kill $pid $printer_pid 2>/dev/null; wait $pid $printer_pid 2>/dev/null; rm -rf "$dir"' EXIT

# The stand-in keeps its records in its data folder between runs; it also
# takes the port of the last run when that is free, so the app, which signs
# out when its server's address changes, stays signed in from one run to the next.
state="${XDG_STATE_HOME:-$HOME/.local/state}/qiro"
mkdir -p "$state"
start_stand_in() {
    rm -f "$dir/port"
    # QIRO_OFFER_UPDATE=2.0.0+200 makes the stand-in offer a signed release:
    # this build's bin/, packaged with a product file of that version.
    # QIRO_OFFER_UPDATE_FAULT (bad-signature, wrong-key, damaged-package) spoils it.
    "$bin/qiro_stand_in_cloud" --port "$1" --port-file "$dir/port" --update-key-file "$dir/update-key" \
        --realtime-key-file "$dir/realtime-key" \
        ${QIRO_OFFER_UPDATE:+--offer-update "$QIRO_OFFER_UPDATE" --release-bin "$bin"} \
        ${QIRO_OFFER_UPDATE_FAULT:+--update-fault "$QIRO_OFFER_UPDATE_FAULT"} &
    pid=$!
    for _ in $(seq 1 100); do
        [ -s "$dir/port" ] && return 0
        kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; pid=; return 1; }
        sleep 0.1
    done
    return 1
}
last=$(cat "$state/stand_in_port" 2>/dev/null || true)
case "$last" in '' | *[!0-9]*) last=0 ;; esac
if ! start_stand_in "$last"; then
    if [ "$last" != 0 ]; then
        echo "port $last is taken: the stand-in cloud takes a free one (the app asks to sign in again)" >&2
        start_stand_in 0 || { echo "the stand-in cloud did not start" >&2; exit 1; }
    else
        echo "the stand-in cloud did not start" >&2
        exit 1
    fi
fi
[ -s "$dir/port" ] || { echo "the stand-in cloud did not report its port" >&2; exit 1; }
port=$(cat "$dir/port")
echo "$port" >"$state/stand_in_port"

# A printer to add in the print agent's window: its address is printed below.
if [ "${QIRO_PRINTER_SIMULATOR:-1}" != 0 ] && [ -x "$bin/qiro_printer_simulator" ]; then
    tickets="${QIRO_TICKETS_DIR:-${TMPDIR:-/tmp}/qiro-tickets}"
    last_printer=$(cat "$state/printer_port" 2>/dev/null || true)
    case "$last_printer" in '' | *[!0-9]*) last_printer=0 ;; esac
    "$bin/qiro_printer_simulator" --tickets-dir "$tickets" --port "$last_printer" --port-file "$dir/printer_port" &
    printer_pid=$!
    for _ in $(seq 1 50); do
        [ -s "$dir/printer_port" ] && break
        sleep 0.1
    done
    if [ -s "$dir/printer_port" ]; then
        cat "$dir/printer_port" >"$state/printer_port"
        echo "A simulated receipt printer listens on 127.0.0.1:$(cat "$dir/printer_port");" \
            "add it in the print agent's window (network printer, ESC/POS). Its tickets are written to $tickets"
    else
        echo "the printer simulator did not start" >&2
    fi
fi
# "127.1" is 127.0.0.1 spelled so that the print agent, which Qiro starts,
# does not take it for a development leftover and swap in the real cloud.
export SERVER_BASE_URL="http://127.1:$port"
export QIRO_DEV_UPDATE_ROOT_KEY="$(cat "$dir/update-key" 2>/dev/null)"
export WS_BASE_URL="ws://127.1:$port"
# The realtime key is a deployment setting of the app and the agent alike;
# the stand-in's is handed to both, as a deployment would set it.
realtime_key=$(cat "$dir/realtime-key" 2>/dev/null || true)
[ -n "$realtime_key" ] && export REVERB_APP_KEY="$realtime_key"
# Trying the app on one machine: the agent announces itself and listens on
# loopback only.
export QIRO_AGENT_PRESENCE="${QIRO_AGENT_PRESENCE:-loopback}"
export QIRO_LAN_HUB="${QIRO_LAN_HUB:-loopback}"
export QIRO_LAN_DISCOVERY="${QIRO_LAN_DISCOVERY:-loopback}"
export QIRO_LOCAL_SERVER_ADDRESS="${QIRO_LOCAL_SERVER_ADDRESS:-127.0.0.1}"
echo "Qiro talks to the stand-in cloud at $SERVER_BASE_URL"

# Trying an update: Qiro runs from an installed copy of this build (a tree
# with a product file), which the update helper can replace; the build itself
# is never touched. Each run starts again from this build's version.
if [ -n "${QIRO_OFFER_UPDATE:-}" ]; then
    cache="$bin/../CMakeCache.txt"
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$cache" 2>/dev/null | head -n 1)
    build=$(sed -n 's/^QIRO_BUILD_NUMBER:[A-Z]*=//p' "$cache" 2>/dev/null | head -n 1)
    trial="$state/trial-install"
    rm -rf "$trial" "$trial.new" "$trial.previous"
    mkdir -p "$trial"
    cp -a "$bin" "$trial/bin"
    printf '{"name":"qiro","version":"%s","build":%s}\n' "${version:-0.1.0}" "${build:-1}" >"$trial/qiro-product.json"
    echo "Qiro runs from an installed copy in $trial (version ${version:-0.1.0}+${build:-1}); the stand-in offers $QIRO_OFFER_UPDATE"
    bin="$trial/bin"
fi
# The update helper leaves here the process that carries the app on (itself,
# then the new version), so this script waits for the restarted app too.
export QIRO_RELAUNCH_PID_FILE="$dir/relaunch.pid"
run_qiro "$@"
status=$?
while [ -s "$QIRO_RELAUNCH_PID_FILE" ]; do
    next=$(cat "$QIRO_RELAUNCH_PID_FILE")
    if kill -0 "$next" 2>/dev/null; then
        sleep 1
        continue
    fi
    sleep 1
    [ "$(cat "$QIRO_RELAUNCH_PID_FILE")" = "$next" ] && break
done
exit $status
