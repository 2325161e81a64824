#!/usr/bin/env bash
# A day of service on this machine: the stand-in cloud, the station (Qiro as the
# branch's hub and print station, with its print agent, on a virtual display of
# its own), three waiters' devices and two printers (the kitchen's, and a slow
# one at the bar), each device in a network namespace this script creates and
# removes. Orders come from the waiters and from the station; the cloud, the
# agent, the station, the bar printer and a waiter's network fail on a schedule.
# At the end it writes the account (a table here, JSON in the run folder).
#
#   scripts/service-day.sh [BIN_DIR]      (root; default build/bin)
#
# Settings (environment):
#   SD_MINUTES=20   length of the order script, in minutes (faults are spread over it)
#   SD_ORDERS=300   orders in all (about a tenth from the station, the rest from the waiters)
#   SD_SHORT=1      the short run: 5 minutes, 50 orders, each fault once
#   SD_DIR=DIR      run folder (default: a new one under /tmp); kept after the run
#   SD_CORES=0-9    cores the programs run on
#   SD_SEED=1       the order script's seed
# It needs root (network namespaces), Xvfb, xdotool, sqlite3, curl, jq and python3.
set -uo pipefail
# All of it is read before it runs (a long run outlives edits to this file).
main() {
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(readlink -f "${1:-$root/build/bin}")
minutes=${SD_MINUTES:-20}
orders=${SD_ORDERS:-300}
if [ "${SD_SHORT:-0}" = 1 ]; then
    minutes=${SD_MINUTES:-5}
    orders=${SD_ORDERS:-50}
fi
cores=${SD_CORES:-0-9}
seed=${SD_SEED:-1}
run=${SD_DIR:-$(mktemp -d /tmp/service-day-XXXXXX)}
mkdir -p "$run"
run=$(readlink -f "$run")
seconds=$((minutes * 60))
tag=qsd$$
ns_station=$tag-station
lan=10.95.$(($$ % 200 + 20))
hub_ip=$lan.1

for tool in Xvfb xdotool sqlite3 curl jq python3 ip nsenter; do
    command -v "$tool" >/dev/null || { echo "service-day: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
for program in Qiro qiro_print_agent qiro_stand_in_cloud qiro_service_day_waiter qiro_service_day_printer \
    qiro_service_day_tickets; do
    [ -x "$bin/$program" ] || { echo "service-day: no $bin/$program (build first)" >&2; exit 2; }
done
[ "$(id -u)" = 0 ] || { echo "service-day: network namespaces need root" >&2; exit 2; }

log() { printf '%s %s\n' "$(date -u +%H:%M:%S)" "$*" | tee -a "$run/events.log" >&2; }
now_ms() { date +%s%3N; }
# What happens in the station's namespace, with the station's home.
# `bg_station PROGRAM... &`: $! is the program itself (each step execs the next).
in_station() {
    ip netns exec "$ns_station" env HOME="$run/home" TMPDIR="$run/tmp" XDG_RUNTIME_DIR="$run/xdg" \
        DISPLAY="$display" "$@"
}
bg_station() {
    exec ip netns exec "$ns_station" env HOME="$run/home" TMPDIR="$run/tmp" XDG_RUNTIME_DIR="$run/xdg" \
        DISPLAY="$display" "$@"
}
pids=()
started() { pids+=("$1"); }

cleanup() {
    trap - EXIT INT TERM
    log "stopping"
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    # Whatever still runs in the namespaces (the agent Qiro started, say) ends with them.
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$tag-"); do
        for p in $(ip netns pids "$ns" 2>/dev/null); do kill "$p" 2>/dev/null; done
    done
    sleep 2
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$tag-"); do
        for p in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
        ip netns delete "$ns" 2>/dev/null
    done
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    for l in $(ip -o link show 2>/dev/null | awk -F': ' '{print $2}' | sed 's/@.*//' | grep "^$tag"); do
        ip link delete "$l" 2>/dev/null
    done
}
trap cleanup EXIT
trap 'exit 143' INT TERM
# However it goes, it stops: the order script, the settling and the account, with room to spare.
( sleep $((seconds + 900)); log "out of time"; kill -TERM $$ ) &
watchdog=$!
pids+=("$watchdog")

mkdir -p "$run/home" "$run/tmp" "$run/xdg" "$run/cloud" "$run/printers" "$run/devices"
chmod 700 "$run/xdg"
log "run folder $run: $minutes min, $orders orders, cores $cores"

# ---- the network: the station's namespace holds the branch's bridge ----
ip netns add "$ns_station" || exit 1
ip -n "$ns_station" link set lo up
ip -n "$ns_station" link add "${tag}br" type bridge
ip -n "$ns_station" addr add "$hub_ip/24" dev "${tag}br"
ip -n "$ns_station" link set "${tag}br" up
add_device() { # name address
    local ns=$tag-$1 veth=${tag}$1
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip link add "$veth" netns "$ns_station" type veth peer name eth0 netns "$ns"
    ip -n "$ns_station" link set "$veth" master "${tag}br"
    ip -n "$ns_station" link set "$veth" up
    ip -n "$ns" addr add "$2/24" dev eth0
    ip -n "$ns" link set eth0 up
}
for w in 1 2 3; do add_device w$w "$lan.$((10 + w))"; done

# ---- a virtual display for the station ----
for n in $(seq 140 199); do [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break; done
display=:$n
Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
x() { DISPLAY=$display xdotool "$@"; }

# ---- the stand-in cloud, and a relay that lets the waiters' devices reach it ----
start_cloud() {
    rm -f "$run/cloud/port"
    bg_station taskset -c "$cores" "$bin/qiro_stand_in_cloud" --port "${cloud_port:-0}" --port-file "$run/cloud/port" \
        --data-dir "$run/cloud/data" >>"$run/cloud/console.log" 2>&1 &
    cloud_pid=$!
    started $cloud_pid
    for _ in $(seq 100); do [ -s "$run/cloud/port" ] && break; sleep 0.1; done
    cloud_port=$(cat "$run/cloud/port")
}
start_cloud
[ -n "$cloud_port" ] || { log "the stand-in cloud did not start"; exit 1; }
cloud_url="http://127.1:$cloud_port"
relay_port=$((cloud_port + 1))
bg_station python3 - "$hub_ip" "$relay_port" "$cloud_port" >>"$run/cloud/relay.log" 2>&1 <<'EOF' &
import socket, sys, threading
host, port, target = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
server = socket.socket(); server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind((host, port)); server.listen(64)
def pipe(a, b):
    try:
        while True:
            data = a.recv(65536)
            if not data: break
            b.sendall(data)
    except OSError: pass
    finally:
        for s in (a, b):
            try: s.shutdown(socket.SHUT_RDWR)
            except OSError: pass
def serve(client):
    try: upstream = socket.create_connection(("127.0.0.1", target), timeout=5)
    except OSError: client.close(); return
    threading.Thread(target=pipe, args=(client, upstream), daemon=True).start()
    pipe(upstream, client)
while True:
    c, _ = server.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
EOF
started $!
log "stand-in cloud on 127.0.0.1:$cloud_port (pid $cloud_pid), reached from the devices at $hub_ip:$relay_port"

api() { # METHOD PATH [BODY] with the owner's token
    in_station curl -s --max-time 10 -X "$1" -H "Authorization: Bearer $owner_token" -H 'Accept: application/json' \
        -H 'Content-Type: application/json' ${3:+--data "$3"} "$cloud_url$2"
}
token_of() { # phone password
    in_station curl -s --max-time 10 -H 'Content-Type: application/json' \
        --data "{\"identifier\":\"$1\",\"password\":\"$2\"}" "$cloud_url/v1/vendor/signin" | jq -r '.data.auth.access_token'
}
owner_token=$(token_of 09120000000 qiro-demo-1234)
waiter_token=$(token_of 09121000001 qiro-waiter-1234)
vendor=ven-0001
branch=brn-0001
[ -n "$owner_token" ] && [ "$owner_token" != null ] || { log "could not sign in at the stand-in"; exit 1; }

# ---- the printers: the kitchen's, and the bar's, slow ----
start_printer() { # name [bytes per second]
    bg_station taskset -c "$cores" "$bin/qiro_service_day_printer" --name "$1" --out "$run/printers" \
        --port-file "$run/printers/$1.port" --bytes-per-second "${2:-0}" >>"$run/printers/$1.console" 2>&1 &
    started $!
    eval "${1}_pid=$!"
    for _ in $(seq 50); do [ -s "$run/printers/$1.port" ] && break; sleep 0.1; done
}
start_printer kitchen
start_printer bar 40000
kitchen_port=$(cat "$run/printers/kitchen.port")
bar_port=$(cat "$run/printers/bar.port")
log "kitchen printer on 127.0.0.1:$kitchen_port, bar printer (slow) on 127.0.0.1:$bar_port"

# ---- the print agent: paired for the branch, with the two printers ----
agent_data="$run/home/.local/share/Qiro/qiro_print_agent"
agent_env=(SERVER_BASE_URL="$cloud_url" WS_BASE_URL="ws://127.1:$cloud_port" QIRO_AGENT_PRESENCE=loopback
    QIRO_LOCAL_SERVER_ADDRESS=127.0.0.1)
bg_station env "${agent_env[@]}" QT_QPA_PLATFORM=offscreen "$bin/qiro_print_agent" --minimized \
    >>"$run/agent-setup.log" 2>&1 &
setup_agent=$!
for _ in $(seq 100); do in_station curl -s -o /dev/null --max-time 1 http://127.0.0.1:9500/v1/health && break; sleep 0.2; done
in_station env "${agent_env[@]}" QT_QPA_PLATFORM=offscreen "$bin/qiro_print_agent" --pair >>"$run/agent-setup.log" 2>&1
pairings() {
    sqlite3 "file:$run/cloud/data/stand_in_cloud.sqlite?mode=ro" \
        "SELECT data FROM kept_route_state WHERE name = 'print_agent_pairings'" 2>/dev/null
}
code=
for _ in $(seq 100); do
    code=$(pairings | jq -r '[.sessions[]? | select(.status == 0)] | last | .code // empty' 2>/dev/null)
    [ -n "$code" ] && break
    sleep 0.2
done
[ -n "$code" ] || { log "the agent never showed a pairing code"; exit 1; }
# The request the printers page sends with the code the agent shows.
api POST /v1/vendor/print-agents/pair "{\"branch_id\":\"$branch\",\"pairing_identifier\":\"$code\"}" >"$run/pair.json"
for _ in $(seq 100); do [ -s "$agent_data/tokens.json" ] && break; sleep 0.2; done
kill "$setup_agent" 2>/dev/null
for _ in $(seq 50); do kill -0 "$setup_agent" 2>/dev/null || break; sleep 0.2; done
[ -s "$agent_data/tokens.json" ] || { log "the agent did not pair (code $code)"; exit 1; }
printer_row() { # name port
    local id
    id=$(cat /proc/sys/kernel/random/uuid)
    printf "INSERT INTO printer_configs (id, name, system_name, endpoint_type, endpoint_json, paper_profile_json, \
font_scale, line_spacing_px, enabled, created_at, updated_at) VALUES ('%s', '%s', NULL, 'escpos_tcp', \
'{\"host\":\"127.0.0.1\",\"port\":%s,\"profile_id\":\"epson_tm_t20\",\"type\":\"esc_pos_tcp\"}', \
'{\"type\":\"thermal80mm\"}', 1.0, 0, 1, '%s', '%s');\n" "$id" "$1" "$2" "$(date -u +%FT%TZ)" "$(date -u +%FT%TZ)"
}
{ printer_row "آشپزخانه" "$kitchen_port"; printer_row "بار" "$bar_port"; } | sqlite3 "$agent_data/agent.db" ||
    { log "could not add the printers to the agent"; exit 1; }
log "agent paired (code $code) with the kitchen and bar printers"

# ---- the station: Qiro as the branch's hub, signed in as the owner ----
station_env=(SERVER_BASE_URL="$cloud_url" WS_BASE_URL="ws://127.1:$cloud_port" QIRO_AGENT_PRESENCE=loopback
    QIRO_LOCAL_SERVER_ADDRESS=127.0.0.1 QIRO_LAN_DISCOVERY=loopback QIRO_DISABLE_ANIMATIONS=1)
start_station() {
    bg_station env "${station_env[@]}" taskset -c "$cores" "$bin/Qiro" >>"$run/station.log" 2>&1 &
    station_pid=$!
    started $station_pid
    echo "$station_pid" >"$run/station.pid"
    for _ in $(seq 120); do
        station_win=$(x search --onlyvisible --name "Qiro Vendor" 2>/dev/null | head -n 1)
        [ -n "$station_win" ] && break
        sleep 0.5
    done
    [ -n "$station_win" ] || return 1
    x windowsize "$station_win" 1400 871 windowmove "$station_win" 0 0 2>/dev/null
    sleep 2
}
shot() { DISPLAY=$display import -window root "$run/shots/$(date +%H%M%S)-$1.png" 2>/dev/null; }
mkdir -p "$run/shots"
start_station || { log "the station's window never showed"; exit 1; }
# Signing in as a cashier does: the password tab, the phone, the password, Enter.
x mousemove 811 477 click 1
sleep 1
x mousemove 700 517 click 1 type --delay 30 09120000000
x mousemove 700 603 click 1 type --delay 30 qiro-demo-1234
x key Return
prefs="$run/home/.local/share/qiro/vendor/shared_preferences.json"
for _ in $(seq 60); do grep -q '"qiro.vendor.context.vendor_id"' "$prefs" 2>/dev/null && break; sleep 0.5; done
sleep 3
shot signed-in
grep -q '"qiro.vendor.context.vendor_id"' "$prefs" 2>/dev/null || { log "the station did not sign in"; exit 1; }
# The station serves one branch: the one chosen on it (kept in its preferences), then it starts again.
kill "$station_pid"
for _ in $(seq 100); do kill -0 "$station_pid" 2>/dev/null || break; sleep 0.2; done
jq --arg b "$branch" '. + {"qiro.vendor.context.selected_branch_id": $b}' "$prefs" >"$prefs.new" && mv "$prefs.new" "$prefs"
start_station || { log "the station's window never showed again"; exit 1; }
for _ in $(seq 60); do grep -q 'station key registered' "$run/station.log" && break; sleep 0.5; done
grep -q 'station key registered' "$run/station.log" || { log "the station's hub did not register its key"; exit 1; }
shot station

# The owner's set-up, as the printers and staff pages send it: the waiter's role may confirm and take
# payments, and each printer gets the kitchen ticket of every order.
manage=$(api GET /v1/vendor/permissions | jq -r '.data[] | select(.name == "orders.manage") | .id')
role_ids=$(api GET /v1/vendor/roles | jq -c --arg m "$manage" '[.data[] | select(.id == "rol-0003") | .permission_ids[]] + [$m] | unique')
api PUT /v1/vendor/roles/rol-0003 "{\"permission_ids\":$role_ids}" >/dev/null
waiter_token=$(token_of 09121000001 qiro-waiter-1234)
for _ in $(seq 60); do
    [ "$(api GET "/v1/vendor/lookups/printers?branch_id=$branch" | jq '.data | length')" -ge 2 ] && break
    sleep 1
done
for printer in $(api GET "/v1/vendor/lookups/printers?branch_id=$branch" | jq -r '.data[].id'); do
    api POST /v1/vendor/print-routing-rules "{\"branch_id\":\"$branch\",\"printer_id\":\"$printer\",\
\"template_kind\":\"kitchen_ticket\",\"copies\":1,\"is_active\":true,\"fulfillment_types\":[],\"order_sources\":[]}" \
        >>"$run/rules.json"
done
[ "$(grep -o '"id":"prr-' "$run/rules.json" | wc -l)" -ge 2 ] || { log "the print rules were not saved"; exit 1; }
{
    printf '{"foods":'
    api GET "/v1/vendor/foods?branch_id=$branch&per_page=100" | jq -c '[.data[] | {id, name, price: (.price // .base_price)}]'
    printf ',"modifier_groups":'
    api GET /v1/vendor/modifier-groups | jq -c '[.data[] | {id, name, items: [.items[]? | {id, name, price_adjustment}]}]'
    printf '}\n'
} >"$run/menu.json"
log "station signed in as the owner, hub at $hub_ip:9600; rules for both printers"
# Let the station read the new rules before the first order.
sleep 10
if [ -n "${SD_HOLD:-}" ]; then # looking at the set-up: display, namespace, then nothing for SD_HOLD seconds
    log "holding: display $display, station namespace $ns_station"
    echo "$display $ns_station" >"$run/hold"
    sleep "$SD_HOLD"
    exit 0
fi

# ---- the day ----
t0=$(now_ms)
station_orders=$((orders / 10))
per_waiter=$(((orders - station_orders) / 3))
device() { # tag namespace host orders token cloud-url
    local ns=$2
    ip netns exec "$ns" env HOME="$run/devices/$1" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$run/xdg" \
        taskset -c "$cores" "$bin/qiro_service_day_waiter" --hub "$3" --port 9600 --cloud "$6" --token "$5" \
        --vendor "$vendor" --branch "$branch" --device "sd-$1" --tag "$1" --orders "$4" --seconds "$seconds" \
        --seed "$((seed * 10 + ${#1} + $(printf '%d' "'${1: -1}")))" --menu "$run/menu.json" \
        --log "$run/devices/$1.jsonl" >>"$run/devices/$1.console" 2>&1
}
device_pids=()
for w in 1 2 3; do
    mkdir -p "$run/devices/w$w"
    device w$w "$tag-w$w" "$hub_ip" "$per_waiter" "$waiter_token" "http://$hub_ip:$relay_port" &
    device_pids+=($!)
done
# The station's own orders go through its own hub, from its own namespace.
mkdir -p "$run/devices/st"
device st "$ns_station" 127.0.0.1 "$station_orders" "$owner_token" "http://127.0.0.1:$cloud_port" &
device_pids+=($!)
# A share of the station's orders is placed on its own place-order page, by clicks, as a cashier does:
# «ثبت سفارش», a dish's «+», «مرحله بعد», «تسویه شده (تایید سفارش)», «ثبت نهایی سفارش».
ui_orders=${SD_UI_ORDERS:-$((orders / 20))}
ui_day() {
    local i try due placed before cid food
    local foods=("741 444" "741 545" "741 646" "113 545")
    for ((i = 1; i <= ui_orders; i++)); do
        due=$((seconds * 1000 * (2 * i - 1) / (2 * ui_orders)))
        at "$((due / 1000))"
        # A cashier whose clicks came to nothing (the window still loading) tries again.
        for try in 1 2 3; do
            win=$(x search --onlyvisible --name "Qiro Vendor" 2>/dev/null | head -n 1)
            [ -n "$win" ] && x windowactivate "$win" 2>/dev/null
            before=$(grep -c 'createOrder started' "$run/station.log")
            food=${foods[$((i % 4))]}
            x key Escape
            sleep 0.5
            x mousemove 1258 756 click 1
            sleep 1.5
            x mousemove ${food% *} ${food#* } click 1
            sleep 0.7
            x mousemove 146 772 click 1
            sleep 1.5
            x mousemove 1291 336 click 1
            sleep 0.5
            placed=$(now_ms)
            x mousemove 623 785 click 1
            for _ in $(seq 20); do
                [ "$(grep -c 'createOrder started' "$run/station.log")" -gt "$before" ] && break
                sleep 0.25
            done
            cid=$(grep -a 'createOrder started' "$run/station.log" | tail -n 1 |
                sed -n 's/.*createOrder started "\([^"]*\)".*/\1/p')
            if [ "$(grep -c 'createOrder started' "$run/station.log")" -gt "$before" ] && [ -n "$cid" ]; then
                printf '{"ev":"place","dev":"ui","cid":"%s","status":"confirmed","confirm_ms":%s,"ok":true,"t":%s}\n' \
                    "$cid" "$placed" "$(now_ms)" >>"$run/devices/ui.jsonl"
                break
            fi
            shot "ui-$i-$try"
            if [ "$try" = 3 ]; then
                printf '{"ev":"ui_attempt","dev":"ui","ok":false,"t":%s}\n' "$(now_ms)" >>"$run/devices/ui.jsonl"
            else
                sleep 10
            fi
        done
        sleep 2
    done
}
log "orders start: $((per_waiter * 3)) from three waiters, $station_orders from the station's hub and $ui_orders on its page, over $minutes min"

# ---- the faults, on a schedule over the day ----
fault() { # kind start end
    printf '{"kind":"%s","start":%s,"end":%s}\n' "$1" "$2" "$3" >>"$run/faults.jsonl"
}
at() { # seconds after t0
    local due=$((t0 + $1 * 1000)) now
    now=$(now_ms)
    [ "$due" -gt "$now" ] && sleep "$(awk -v d=$((due - now)) 'BEGIN { printf "%.3f", d / 1000 }')"
}
agent_pid() {
    for p in $(ip netns pids "$ns_station"); do
        [ "$(basename "$(readlink "/proc/$p/exe" 2>/dev/null)")" = qiro_print_agent ] && echo "$p"
    done
}
short=$([ "$seconds" -lt 900 ] && echo 1 || echo 0)
cut_len=60; bar_len=90; lan_len=120
[ "$short" = 1 ] && { cut_len=40; bar_len=45; lan_len=60; }
schedule=()
if [ "$short" = 1 ]; then
    schedule+=("$((seconds * 15 / 100)) cloud")
else
    for ((c = 120; c + cut_len < seconds; c += 240)); do schedule+=("$c cloud"); done
fi
schedule+=("$((seconds * 30 / 100)) agent" "$((seconds * 40 / 100)) bar" "$((seconds * 50 / 100)) station"
    "$((seconds * 62 / 100)) lan")
[ "$short" = 1 ] || schedule+=("$((seconds * 70 / 100)) agent")
faults() {
    local entry when kind start pid restores=()
    for entry in $(printf '%s\n' "${schedule[@]}" | sort -n | tr ' ' ':'); do
        when=${entry%%:*}
        kind=${entry#*:}
        at "$when"
        start=$(now_ms)
        case $kind in
        cloud)
            kill -USR1 "$cloud_pid"; log "fault: the cloud is cut for $cut_len s"
            ( sleep "$cut_len"; kill -USR2 "$cloud_pid"; log "the cloud is back"
              fault cloud "$start" "$(now_ms)" ) &
            restores+=($!)
            ;;
        agent)
            pid=$(agent_pid)
            kill -9 $pid 2>/dev/null; log "fault: kill -9 of the print agent ($pid)"
            # The station starts its agent again; the script does it as a user would when it does not.
            for _ in $(seq 40); do [ -n "$(agent_pid)" ] && break; sleep 0.5; done
            if [ -z "$(agent_pid)" ]; then
                bg_station env "${agent_env[@]}" "$bin/qiro_print_agent" --minimized >>"$run/agent.log" 2>&1 &
                log "the print agent started again by hand"
            else
                log "the station started its print agent again ($(agent_pid))"
            fi
            fault agent "$start" "$(now_ms)"
            ;;
        bar)
            kill -USR1 "$bar_pid"; log "fault: the bar printer is off for $bar_len s"
            ( sleep "$bar_len"; kill -USR2 "$bar_pid"; log "the bar printer is on again"
              fault bar "$start" "$(now_ms)" ) &
            restores+=($!)
            ;;
        station)
            kill -9 "$station_pid"; log "fault: kill -9 of the station ($station_pid)"
            sleep 5
            start_station && log "the station started again ($station_pid)" || log "the station did not start again"
            fault station "$start" "$(now_ms)"
            ;;
        lan)
            ip -n "$tag-w2" link set eth0 down; log "fault: waiter 2's network is down for $lan_len s"
            ( sleep "$lan_len"; ip -n "$tag-w2" link set eth0 up; log "waiter 2's network is up again"
              fault lan "$start" "$(now_ms)" ) &
            restores+=($!)
            ;;
        esac
    done
    # Only the restores: the station started again here is this shell's child too.
    [ ${#restores[@]} -gt 0 ] && wait "${restores[@]}"
}
: >"$run/faults.jsonl"
faults &
faults_pid=$!
pids+=("$faults_pid")
ui_day &
ui_pid=$!
pids+=("$ui_pid")
for p in "${device_pids[@]}" "$ui_pid"; do wait "$p"; done
wait "$faults_pid"
log "every device is done; the last tickets come out"
# What is still queued (the bar's slow printer) prints before the count.
last=0
for _ in $(seq 60); do
    n=$(cat "$run"/printers/*.jsonl | grep -c '"ticket"')
    [ "$n" = "$last" ] && break
    last=$n
    sleep 5
done
t1=$(now_ms)
station_pid=$(cat "$run/station.pid")
kill "$station_pid" 2>/dev/null
for _ in $(seq 50); do kill -0 "$station_pid" 2>/dev/null || break; sleep 0.2; done
sleep 3
api GET "/v1/vendor/orders?branch_id=$branch&per_page=1000" >"$run/cloud/orders-listed.json" 2>/dev/null
kill "$kitchen_pid" "$bar_pid" "$cloud_pid" 2>/dev/null
sleep 2
sqlite3 "file:$run/cloud/data/stand_in_cloud.sqlite?mode=ro" \
    "SELECT data FROM kept_route_state WHERE name = 'order_routes'" >"$run/cloud/orders.json"
QT_QPA_PLATFORM=offscreen "$bin/qiro_service_day_tickets" --max-number 3000 "$run"/printers/*.png \
    >"$run/printers/numbers.jsonl" 2>/dev/null
python3 "$root/testkit/service_day/account.py" "$run" "$t0" "$t1"
status=$?
log "account: $run/account.json"
exit $status
}
main "$@"
