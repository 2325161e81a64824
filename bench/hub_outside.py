#!/usr/bin/env python3
"""A busy hour on the station's LAN hub, timed from outside.

Attaches to a running station (Qiro signed in as the owner, its hub serving the
centre branch, over the stand-in cloud, as `make run` starts them), signs in the
branch's waiter at the cloud, opens worker sockets on "/api/lan/ws" and posts
waiter orders on "POST /api/lan/orders" from separate client processes, each
posting one order at a time on its own schedule. Rounds run with the cloud up
and with the cloud cut (the stand-in's SIGUSR1, brought back with SIGUSR2).

Per round: the POST's p50 and p99 (nearest rank) in ms, the station's CPU per
order from /proc/<pid>/stat (every thread of the process; the same span at rest
just before is given beside it, and subtracted in "cpu_net"), how many
`new_order` frames each socket got and the size of the worker's orders list.
Python 3 standard library only.

    bench/hub_outside.py --cloud http://127.0.0.1:PORT [--hub http://127.0.0.1:9600]
        [--station-pid PID] [--cloud-pid PID] [--clients 5] [--orders 200]
        [--sockets 8] [--gap-ms 150] [--rounds up,cut]
"""

import argparse
import base64
import http.client
import json
import multiprocessing as mp
import os
import select
import socket
import struct
import sys
import time
import urllib.parse
import uuid

VENDOR = "ven-0001"
BRANCH = "brn-0001"
WAITER = ("09121000001", "qiro-waiter-1234")
OWNER = ("09120000000", "qiro-demo-1234")
SOCKETS_PER_PERSON = 4  # the hub's cap on one person's open sockets
TICK = os.sysconf("SC_CLK_TCK")


def find_pid(comm_prefix):
    """The process of that name in this network (the one whose hub and cloud the script reaches)."""
    own = os.readlink("/proc/self/ns/net")
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/comm") as f:
                if f.read().strip().startswith(comm_prefix) and os.readlink(f"/proc/{name}/ns/net") == own:
                    return int(name)
        except OSError:
            pass
    return None


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the line (after pid and comm).
    return (int(fields[11]) + int(fields[12])) / TICK


def request(base, method, path, body=None, headers=None, timeout=15):
    u = urllib.parse.urlsplit(base)
    conn = http.client.HTTPConnection(u.hostname, u.port, timeout=timeout)
    try:
        data = json.dumps(body).encode() if body is not None else None
        h = dict(headers or {})
        if data is not None:
            h["Content-Type"] = "application/json"
        conn.request(method, path, body=data, headers=h)
        r = conn.getresponse()
        return r.status, r.read()
    finally:
        conn.close()


def sign_in(cloud, who=WAITER):
    status, raw = request(cloud, "POST", "/v1/vendor/signin", {"identifier": who[0], "password": who[1]})
    if status != 200:
        sys.exit(f"the sign-in of {who[0]} answered {status}: {raw[:200]!r}")
    return json.loads(raw)["data"]["auth"]["access_token"]


def worker_headers(token, device):
    return {
        "Authorization": "Bearer " + token,
        "X-Qiro-Vendor-Id": VENDOR,
        "X-Qiro-Branch-Id": BRANCH,
        "X-Qiro-Device-Id": device,
    }


def order_body(client_order_id):
    items = [
        {"food_id": "", "name": "چای", "quantity": 2, "unit_price": 120000.0, "subtotal": 240000.0,
         "total_price": 240000.0},
        {"food_id": "", "name": "کیک", "quantity": 1, "unit_price": 90000.0, "subtotal": 90000.0,
         "total_price": 90000.0},
    ]
    return {
        "client_order_id": client_order_id,
        "branch_id": BRANCH,
        "placed_at": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime()),
        "fulfillment_type": "dine_in",
        "status": "pending",
        "order_source": "pos_app",
        "subtotal": 330000.0,
        "total": 330000.0,
        "items": items,
    }


def client(index, hub, token, orders, period, start_at, out):
    """One waiter's device: its own process and connection, one order at a time."""
    device = f"outside-{os.getpid()}-{index}"
    headers = worker_headers(token, device)
    u = urllib.parse.urlsplit(hub)
    conn = None
    trips = []
    failures = []
    for n in range(orders):
        due = start_at + n * period
        pause = due - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        body = json.dumps(order_body(f"order_{device}_{n}_{uuid.uuid4().hex[:4]}")).encode()
        h = dict(headers, **{"Content-Type": "application/json"})
        t0 = time.perf_counter()
        try:
            if conn is None:
                conn = http.client.HTTPConnection(u.hostname, u.port, timeout=15)
            conn.request("POST", "/api/lan/orders", body=body, headers=h)
            r = conn.getresponse()
            r.read()
            ms = (time.perf_counter() - t0) * 1000.0
            if r.status in (200, 201):
                trips.append((ms, t0))
            else:
                failures.append(r.status)
            if r.getheader("Connection", "").lower() == "close":
                conn.close()
                conn = None
        except (OSError, http.client.HTTPException) as e:
            failures.append(type(e).__name__)
            if conn is not None:
                conn.close()
            conn = None
    if conn is not None:
        conn.close()
    out.put((trips, failures))


def ws_listen(hub, tokens, count, ready, stop, out):
    """`count` worker sockets in one process, SOCKETS_PER_PERSON for each token in turn; counts each socket's
    new_order frames."""
    u = urllib.parse.urlsplit(hub)
    socks = {}
    for i in range(count):
        token = tokens[i // SOCKETS_PER_PERSON]
        q = urllib.parse.urlencode({
            "device_id": f"outside-socket-{i}", "device_name": f"socket {i}", "platform": "android",
            "vendor_id": VENDOR, "branch_id": BRANCH, "token": token})
        s = socket.create_connection((u.hostname, u.port), timeout=15)
        key = base64.b64encode(os.urandom(16)).decode()
        s.sendall((f"GET /api/lan/ws?{q} HTTP/1.1\r\nHost: {u.hostname}:{u.port}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = s.recv(4096)
            if not chunk:
                break
            head += chunk
        if not head.startswith(b"HTTP/1.1 101"):
            out.put(("refused", head[:120].decode(errors="replace")))
            return
        s.setblocking(False)
        socks[s] = {"buf": head.split(b"\r\n\r\n", 1)[1], "new_order": 0, "frames": 0}
    ready.set()

    def frames(state):
        buf = state["buf"]
        while len(buf) >= 2:
            op = buf[0] & 0x0F
            n = buf[1] & 0x7F
            at = 2
            if n == 126:
                if len(buf) < 4:
                    break
                n = struct.unpack(">H", buf[2:4])[0]
                at = 4
            elif n == 127:
                if len(buf) < 10:
                    break
                n = struct.unpack(">Q", buf[2:10])[0]
                at = 10
            if len(buf) < at + n:
                break
            yield op, buf[at:at + n]
            buf = buf[at + n:]
        state["buf"] = buf

    def send_pong(s, payload):
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        s.sendall(bytes([0x8A, 0x80 | len(masked)]) + mask + masked)

    while not stop.is_set() and socks:
        readable, _, _ = select.select(list(socks), [], [], 0.2)
        for s in readable:
            try:
                chunk = s.recv(65536)
            except BlockingIOError:
                continue
            if not chunk:
                socks.pop(s)
                continue
            st = socks[s]
            st["buf"] += chunk
            for op, payload in frames(st):
                if op == 0x9:
                    send_pong(s, payload)
                elif op == 0x1:
                    st["frames"] += 1
                    if b'"new_order"' in payload:
                        st["new_order"] += 1
    out.put(("counts", [st["new_order"] for st in socks.values()]))
    for s in socks:
        s.close()


def pct(values, p):
    if not values:
        return float("nan")
    v = sorted(values)
    return v[min(len(v) - 1, max(0, int(-(-p * len(v) // 1)) - 1))]  # nearest rank


def round_once(args, token, socket_tokens, label):
    ctx = mp.get_context("spawn")
    ready, stop, ws_out = ctx.Event(), ctx.Event(), ctx.Queue()
    listener = None
    if args.sockets > 0:
        listener = ctx.Process(target=ws_listen, args=(args.hub, socket_tokens, args.sockets, ready, stop, ws_out))
        listener.start()
        if not ready.wait(30):
            sys.exit(f"the worker sockets did not open: {ws_out.get(timeout=5) if not ws_out.empty() else ''}")
    # The station at rest first, for as long as the round will take.
    per_client = args.orders // args.clients
    period = args.clients * args.gap_ms / 1000.0
    span = per_client * period
    rest = min(span, args.rest_max_s)
    c0 = cpu_seconds(args.station_pid)
    time.sleep(rest)
    idle_rate = (cpu_seconds(args.station_pid) - c0) / rest
    out = ctx.Queue()
    start_at = time.monotonic() + 1.0
    procs = [ctx.Process(target=client, args=(i, args.hub, token, per_client, period,
                                              start_at + i * args.gap_ms / 1000.0, out))
             for i in range(args.clients)]
    for p in procs:
        p.start()
    time.sleep(max(0.0, start_at - time.monotonic()))
    c1 = cpu_seconds(args.station_pid)
    t1 = time.monotonic()
    results = [out.get() for _ in procs]
    for p in procs:
        p.join()
    # What the station does after the last answer (its lists read again) counts too.
    time.sleep(args.settle_s)
    cpu = cpu_seconds(args.station_pid) - c1
    elapsed = time.monotonic() - t1
    counts = None
    if listener:
        stop.set()
        kind, counts = ws_out.get(timeout=30)
        listener.join()
    timed = [t for r in results for t in r[0]]
    trips = [ms for ms, _ in timed]
    # The slowest answers with when they were asked (s from the round's start): stalls of the station's event
    # thread hit every device at once.
    slowest = sorted(timed, reverse=True)[:5]
    failures = [f for r in results for f in r[1]]
    placed = len(trips)
    # The list a worker's orders screen asks for: the branch's orders of today's business day (from 04:00).
    day = time.strftime("%Y-%m-%d", time.localtime(time.time() - 4 * 3600))
    path = f"/api/lan/orders?branch_id={BRANCH}&date_from={day}&date_to={day}"
    reads = []
    for _ in range(args.reads):
        t0 = time.perf_counter()
        status, raw = request(args.hub, "GET", path, headers=worker_headers(token, "outside-reader"))
        reads.append((time.perf_counter() - t0) * 1000.0)
    listed = len(json.loads(raw).get("data", [])) if status == 200 else None
    row = {
        "round": label,
        "orders": placed,
        "failed": len(failures),
        "p50_ms": round(pct(trips, 0.50), 1),
        "p99_ms": round(pct(trips, 0.99), 1),
        "max_ms": round(max(trips), 1) if trips else None,
        "slowest_ms_at_s": [[round(ms, 1), round(at - (t1 - time.monotonic() + time.perf_counter()), 1)]
                            for ms, at in slowest],
        "cpu_per_order_ms": round(cpu * 1000.0 / max(placed, 1), 1),
        "cpu_net_per_order_ms": round((cpu - idle_rate * elapsed) * 1000.0 / max(placed, 1), 1),
        "rest_cpu_ms_per_s": round(idle_rate * 1000.0, 1),
        "new_order_frames_per_socket": sorted(set(counts)) if counts is not None else None,
        "orders_list_bytes": len(raw) if status == 200 else None,
        "orders_listed": listed,
        "orders_list_p50_ms": round(pct(reads, 0.50), 1),
        "orders_list_max_ms": round(max(reads), 1),
    }
    if args.groups > 0:
        # Each group's p50 in the order the orders were sent: a queue that slows each new order shows as a rise.
        by_send = [ms for ms, _ in sorted(timed, key=lambda t: t[1])]
        row["p50_ms_by_group"] = [round(pct(by_send[i:i + args.groups], 0.50), 1)
                                  for i in range(0, len(by_send), args.groups)]
    if failures:
        row["failures"] = sorted(set(map(str, failures)))
    print(json.dumps(row, ensure_ascii=False), flush=True)
    return row


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--hub", default="http://127.0.0.1:9600")
    ap.add_argument("--cloud", required=True, help="the stand-in cloud's address, e.g. http://127.0.0.1:8787")
    ap.add_argument("--station-pid", type=int, help="the Qiro process (default: found by its name)")
    ap.add_argument("--cloud-pid", type=int, help="the stand-in's process (default: found by its name)")
    ap.add_argument("--clients", type=int, default=5, help="waiter devices, one process each")
    ap.add_argument("--orders", type=int, default=200, help="orders per round, over all devices")
    ap.add_argument("--sockets", type=int, default=8,
                    help="worker sockets listening for the events (four per person: the waiter's, then the owner's)")
    ap.add_argument("--gap-ms", type=float, default=150.0, help="time between two orders of the whole room")
    ap.add_argument("--rounds", default="up,cut", help="comma-separated: up, cut")
    ap.add_argument("--cut-wait-s", type=float, default=12.0, help="after the cut, until the station sees it")
    ap.add_argument("--settle-s", type=float, default=2.0)
    ap.add_argument("--rest-max-s", type=float, default=10.0)
    ap.add_argument("--groups", type=int, default=0, help="also give the p50 of each group of this many orders")
    ap.add_argument("--reads", type=int, default=10, help="timed reads of the worker's orders list after a round")
    args = ap.parse_args()
    args.station_pid = args.station_pid or find_pid("Qiro")
    args.cloud_pid = args.cloud_pid or find_pid("qiro_stand_in")
    if not args.station_pid:
        sys.exit("no station process found (--station-pid)")
    token = sign_in(args.cloud)
    socket_tokens = [token, sign_in(args.cloud, OWNER)]
    if args.sockets > SOCKETS_PER_PERSON * len(socket_tokens):
        sys.exit(f"at most {SOCKETS_PER_PERSON * len(socket_tokens)} sockets: {SOCKETS_PER_PERSON} per person")
    # Each person once while the cloud is up: the hub then knows their tokens when it is cut.
    for who in socket_tokens:
        status, raw = request(args.hub, "GET", "/api/lan/orders?limit=1", headers=worker_headers(who, "outside-probe"))
        if status != 200:
            sys.exit(f"the hub answered {status}: {raw[:200]!r}")
    print(json.dumps({"station_pid": args.station_pid, "cloud_pid": args.cloud_pid, "clients": args.clients,
                      "orders": args.orders, "sockets": args.sockets, "gap_ms": args.gap_ms,
                      "cores": sorted(os.sched_getaffinity(0))}), flush=True)
    for label in [r.strip() for r in args.rounds.split(",") if r.strip()]:
        if label == "cut":
            if not args.cloud_pid:
                sys.exit("no stand-in process found (--cloud-pid)")
            os.kill(args.cloud_pid, 10)  # SIGUSR1: the stand-in stops answering
            time.sleep(args.cut_wait_s)
        try:
            # A few orders first, so the round starts with the station settled on the cloud's state.
            for n in range(3):
                request(args.hub, "POST", "/api/lan/orders", order_body(f"order_outside_warm_{uuid.uuid4().hex[:8]}"),
                        headers=worker_headers(token, "outside-warm"))
            round_once(args, token, socket_tokens, label)
        finally:
            if label == "cut":
                os.kill(args.cloud_pid, 12)  # SIGUSR2: back on the same port


if __name__ == "__main__":
    main()
