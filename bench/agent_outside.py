#!/usr/bin/env python3
"""The print agent measured from outside: the real qiro_print_agent binary,
run inside a network namespace of its own (nothing leaves it), watched only
through /proc, its files and its LAN API.

  taskset -c 2-14 python3 bench/agent_outside.py BUILD_DIR [--only NAME,...] [--sizes 300,5000,20000]
      [--rounds 3] [--intake-rounds 3] [--agent-cores 4] [--client raw|http]

The agent runs alone on the first --agent-cores of this process's cores; the
intake's clients and the printers run on the others, so a client's work never
waits for the agent's cores or the other way round (0: all share every core).

QIRO_OUTSIDE_AGENT names another build of the agent; --agents A,B compares builds in one sitting
(intake: whole runs A, B, B, A; drain: rounds alternate).

Figures (each printed beside its goal, with the machine's load average):
  memory   resident size at rest: idle, after one printed job, after sixty
           of the longest tickets that print (30k characters) with their previews
  wal      the store's log: largest while a queue drains, and at rest
  status   reads of the queue's counts from the store per second under load
  intake   p50/p99 of 50 client processes posting 20 jobs each (each request
           made whole before the start and written to a raw socket, its
           answer read by its length: 40-46 us of a client's CPU a request;
           --client http: http.client, 160-215 us, which on the clients' two
           cores queued the answers behind the clients' own work), quiet and
           beside a CPU hog on all but two of this process's cores (each
           client stays until all have finished); each round (with the
           turns its ten slowest answers were in), then every answer of
           the run by condition
  splits   the same clients in rounds of three conditions: quiet (the agent
           on two cores, the clients on two others), pinned (the same, a CPU
           hog on every other core) and shared (agent, clients and a hog on
           every core sharing them all); not in the default --only
  analysed the same clients, quiet, on a store as its first maintenance pass
           leaves it: analysed while it held two jobs (PRAGMA optimize,
           five minutes after a new store starts), then 10,000 jobs older
  drain    jobs/s at each queue size, three live printers (the test kit's
           printer simulator) and one whose packets vanish, from the store's
           completion times; each size seeded once and drained --rounds
           times from a copy, the sizes interleaved, medians compared
  render   the receipt bench's every-text-new case, ten rounds

The machine may be shared: the load average is printed with every figure.
"""

import argparse
import http.client
import json
import multiprocessing
import os
import re
import shutil
import signal
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

NETNS_ENV = "QIRO_OUTSIDE_NETNS"
KEY = "outside-bench-key-0001"
DEAD_PRINTER = "10.99.0.2"  # connects never answer (see enter_namespace)


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def enter_namespace():
    if os.environ.get(NETNS_ENV) == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        # The dead printer sits behind a link whose far end has no address:
        # its frames go out and nothing ever answers.
        for cmd in (["link", "add", "v0", "type", "veth", "peer", "name", "v1"],
                    ["addr", "add", "10.99.0.1/24", "dev", "v0"], ["link", "set", "v0", "up"],
                    ["link", "set", "v1", "up"],
                    ["neigh", "add", DEAD_PRINTER, "lladdr", "02:00:00:00:00:02", "dev", "v0", "nud", "permanent"]):
            subprocess.run(["ip"] + cmd, check=True)
        return
    os.environ[NETNS_ENV] = "1"
    os.execvp("unshare", ["unshare", "-n", sys.executable] + sys.argv)


class Agent:
    def __init__(self, build, cores=None):
        self.build = build
        self.cores = cores  # the agent's own cores, or those of this process
        self.home = tempfile.mkdtemp(prefix="qiro-outside-")
        self.db = os.path.join(self.home, "data/Qiro/qiro_print_agent/agent.db")
        self.proc = None
        self.port = 0
        self.log = None
        self.program = None  # another build of the agent, for a comparison in one sitting

    def start(self):
        env = dict(os.environ)
        env.update({
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "QIRO_AGENT_PRESENCE": "off",
            "QIRO_LOCAL_SERVER_ADDRESS": "127.0.0.1",
            "QIRO_LOCAL_SERVER_PORTS": "0",
            "LOCAL_AGENT_KEY": KEY,
            "QT_QPA_PLATFORM": "offscreen",
        })
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.log = open(os.path.join(self.home, "agent.out"), "w+")
        program = self.program or os.environ.get("QIRO_OUTSIDE_AGENT") or os.path.join(self.build, "bin/qiro_print_agent")
        cores = self.cores
        self.proc = subprocess.Popen([program, "--minimized"], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     preexec_fn=(lambda: os.sched_setaffinity(0, cores)) if cores else None)
        deadline = time.time() + 30
        while time.time() < deadline:
            self.log.seek(0)
            m = re.search(r"Local LAN HTTP server listening on port (\d+)", self.log.read())
            if m:
                self.port = int(m.group(1))
                return
            time.sleep(0.1)
        raise RuntimeError("the agent did not start")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None

    def rss_mb(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
        return -1

    def rollup_mb(self):
        """Rss, Pss, Private (clean + dirty) and Anonymous from smaps_rollup, in MB."""
        fields = {}
        with open(f"/proc/{self.proc.pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                    fields[parts[0][:-1]] = int(parts[1]) / 1024.0
        return {"rss": fields.get("Rss", -1), "pss": fields.get("Pss", -1),
                "private": fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0),
                "anon": fields.get("Anonymous", -1)}

    def mapped_libraries(self, prefixes):
        """Which of the shared libraries named by these prefixes are mapped."""
        with open(f"/proc/{self.proc.pid}/maps") as f:
            names = {os.path.basename(line.split()[-1]) for line in f if "/" in line}
        return sorted(n for n in names if any(n.startswith(p) for p in prefixes))

    def cpu_seconds(self):
        """User and system time the agent has used, all its threads."""
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def wal_mb(self):
        try:
            return os.path.getsize(self.db + "-wal") / 1e6
        except OSError:
            return 0.0

    def log_lines(self, pattern):
        self.log.seek(0)
        return len(re.findall(pattern, self.log.read()))

    def add_printer(self, name, host, port, enabled=True):
        """Stored while the agent is stopped (after a first start made the file)."""
        pid = str(uuid.uuid4())
        now = time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime())
        with sqlite3.connect(self.db) as c:
            c.execute("INSERT INTO printer_configs (id, name, system_name, endpoint_type, endpoint_json, "
                      "paper_profile_json, printable_width_px, margin_left_px, margin_right_px, font_scale, "
                      "line_spacing_px, enabled, created_at, updated_at) VALUES (?, ?, NULL, 'escpos_tcp', ?, ?, "
                      "NULL, NULL, NULL, 1.0, 0, ?, ?, ?)",
                      (pid, name, json.dumps({"type": "esc_pos_tcp", "host": host, "port": port, "profile_id": ""}),
                       json.dumps({"type": "thermal80mm"}), 1 if enabled else 0, now, now))
        return pid

    def done_count(self, states="'SUBMITTED', 'CONFIRMED'"):
        c = sqlite3.connect(f"file:{self.db}?mode=ro", uri=True, timeout=5)
        try:
            return c.execute(f"SELECT COUNT(*) FROM print_jobs WHERE state IN ({states})").fetchone()[0]
        finally:
            c.close()

    def remove(self):
        self.stop()
        keep = os.environ.get("QIRO_OUTSIDE_KEEP_LOG")
        if keep and self.log:
            # The agent's own output, for a look at what a run waited on.
            self.log.flush()
            shutil.copy(os.path.join(self.home, "agent.out"), f"{keep}.{os.getpid()}.{id(self)}.out")
        shutil.rmtree(self.home, ignore_errors=True)


class Simulators:
    def __init__(self, build, count, cores=None):
        self.procs, self.ports, self.dirs = [], [], []
        for _ in range(count):
            d = tempfile.mkdtemp(prefix="qiro-outside-tickets-")
            port_file = os.path.join(d, "port")
            p = subprocess.Popen([os.path.join(build, "bin/qiro_printer_simulator"), "--tickets-dir",
                                  os.path.join(d, "t"), "--port-file", port_file],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 preexec_fn=(lambda: os.sched_setaffinity(0, cores)) if cores else None)
            while not (os.path.exists(port_file) and open(port_file).read().strip()):
                time.sleep(0.05)
            self.procs.append(p)
            self.ports.append(int(open(port_file).read().strip()))
            self.dirs.append(d)

    def stop(self):
        for p in self.procs:
            p.terminate()
            p.wait()
        for d in self.dirs:
            shutil.rmtree(d, ignore_errors=True)


def job_body(serial, printer, text_chars=0, tag="j"):
    items = [{"name": "چلوکباب کوبیده", "quantity": 1}]
    if text_chars:
        word = "غذای ویژهٔ آشپز با سس انار "
        note = (word * (text_chars // len(word) + 1))[:text_chars]
        items = [{"name": f"قلم {i}", "quantity": 1, "note": note[i * 1000:(i + 1) * 1000]}
                 for i in range(text_chars // 1000)]
    body = {"kind": "kitchen_ticket", "attempt_id": f"{tag}-{serial}",
            "payload": {"order_id": serial, "status": "approved", "order_number": str(serial), "items": items}}
    if printer:
        body["target_printer_id"] = printer
    return json.dumps(body, ensure_ascii=False).encode()


def post(conn, body, path="/v1/jobs"):
    conn.request("POST", path, body=body, headers={"Content-Type": "application/json", "X-Printer-Agent-Key": KEY})
    r = conn.getresponse()
    data = r.read()
    return r.status, data


def wait_until(pred, timeout, step=0.2):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if pred():
            return True
        time.sleep(step)
    return False


def settle_rss(agent, seconds=6):
    time.sleep(seconds)
    return agent.rss_mb()


def settle_memory(agent, seconds=6):
    time.sleep(seconds)
    return agent.rollup_mb()


def memory_line(what, m, goal, extra=""):
    # The goal is on the resident size (VmRSS, which counts the shared
    # libraries' pages the process touched); the proportional and private
    # sizes beside it say how much of it is the agent's own.
    print(f"memory  {what:<26}{m['rss']:6.1f} MB   goal <= {goal} MB   (pss {m['pss']:.1f}, private {m['private']:.1f}, "
          f"anonymous {m['anon']:.1f})   load {load():.1f}{extra}")


# ------------------------------------------------------------------ memory

# The longest kitchen ticket the renderer draws is 2.0 m (16,000 dots); a
# 100k-character ticket is 6.2 m and is refused, at the intake's drawing and
# as a preview (422), before any raster is made. 30,000 characters of notes
# make a 1.8 m ticket, the largest that prints: the heaviest valid job.
LONG_TICKET_CHARS = 30_000


def measure_memory(build):
    sims = Simulators(build, 1)
    agent = Agent(build)
    try:
        agent.start()
        agent.stop()
        printer = agent.add_printer("Kitchen", "127.0.0.1", sims.ports[0])
        agent.start()
        idle = settle_memory(agent, 8)
        conn = http.client.HTTPConnection("127.0.0.1", agent.port, timeout=60)
        status, _ = post(conn, job_body(1, printer, tag="one"))
        wait_until(lambda: agent.done_count() >= 1, 30)
        one = settle_memory(agent)
        # Loaded on first use only: an ESC/POS job needs none of them.
        on_demand = agent.mapped_libraries(["libcups.", "libzip.", "libcrypto.", "libgnutls."])
        accepted = 0
        for i in range(60):
            status, _ = post(conn, job_body(100 + i, printer, text_chars=LONG_TICKET_CHARS, tag="long"))
            accepted += status == 202
        wait_until(lambda: agent.done_count("'SUBMITTED', 'CONFIRMED', 'FAILED'") >= 61, 900, 1)
        printed = agent.done_count() - 1
        previews = 0
        for i in range(60):
            conn.request("POST", "/v1/preview",
                         body=job_body(100 + i, printer, text_chars=LONG_TICKET_CHARS, tag="p"),
                         headers={"Content-Type": "application/json", "X-Printer-Agent-Key": KEY,
                                  "Accept": "image/png"})
            r = conn.getresponse()
            data = r.read()
            previews += r.status == 200 and data.startswith(b"\x89PNG")
        sixty = settle_memory(agent, 8)
        memory_line("idle, unpaired", idle, 40)
        memory_line("after one printed job", one, 40,
                    f"\n        (libcups, libzip, libcrypto, libgnutls mapped: {', '.join(on_demand) or 'none'})")
        memory_line(f"after sixty {LONG_TICKET_CHARS // 1000}k jobs", sixty, 64,
                    f"\n        ({accepted} of 60 accepted, {printed} printed, {previews} of 60 previews drawn; "
                    f"log at rest {agent.wal_mb():.2f} MB)")
    finally:
        agent.remove()
        sims.stop()


# ------------------------------------------------------------------ intake

def request_bytes(port, body, path="/v1/jobs"):
    """One whole POST as it goes on the wire, made before any clock starts."""
    head = (f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
            f"X-Printer-Agent-Key: {KEY}\r\nContent-Length: {len(body)}\r\n\r\n")
    return head.encode() + body


def read_answer(sock, buf):
    """The status of one answer read whole from `sock` (its body by its
    Content-Length), and what came after it."""
    while True:
        end = buf.find(b"\r\n\r\n")
        if end >= 0:
            break
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("the agent closed the connection")
        buf += chunk
    head = buf[:end]
    status = int(head[9:12])
    m = re.search(rb"(?i)\r\ncontent-length:\s*(\d+)", head)
    total = end + 4 + (int(m.group(1)) if m else 0)
    while len(buf) < total:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("the agent closed the connection")
        buf += chunk
    return status, buf[total:]


def client_process(port, printer, serial0, start_at, out_q, cores, finished, all_done, client="raw"):
    if cores:
        os.sched_setaffinity(0, cores)
    bodies = [job_body(serial0 + i, printer, tag=f"c{serial0}") for i in range(20)]
    lat, bad = [], 0
    if client == "http":
        # The standard library's client: its own parsing costs more of the
        # clients' cores than the agent's answer on a loaded pair of cores.
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        conn.connect()
        while time.time() < start_at:
            time.sleep(0.001)
        for body in bodies:
            t = time.perf_counter()
            status, _ = post(conn, body)
            lat.append((time.perf_counter() - t) * 1000)
            bad += status != 202
    else:
        # Each request made whole before the start and sent in one write,
        # the answer read by its length: the least a client does for a job.
        requests = [request_bytes(port, body) for body in bodies]
        sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        buf = b""
        while time.time() < start_at:
            time.sleep(0.001)
        for request in requests:
            t = time.perf_counter()
            sock.sendall(request)
            status, buf = read_answer(sock, buf)
            lat.append((time.perf_counter() - t) * 1000)
            bad += status != 202
        sock.close()
    # A client that has finished stays idle until every client has: the
    # teardown of fifty interpreters, on the cores of those still posting,
    # added up to 9 ms to their last answers, none of it the agent's. Its
    # figures follow then too: a queue's pickling and feeder thread, and the
    # collector reading them on any core, landed on the last turns.
    finished.release()
    all_done.wait(120)
    out_q.put((lat, bad))


# Which client the intake rounds run: "raw" (see client_process) or "http".
CLIENT = "raw"


def intake_round(agent, printer, serial0, client_cores):
    q = multiprocessing.Queue()
    finished = multiprocessing.Semaphore(0)
    all_done = multiprocessing.Event()
    start_at = time.time() + 1.5
    procs = [multiprocessing.Process(target=client_process,
                                     args=(agent.port, printer, serial0 + c * 100, start_at, q, client_cores, finished,
                                           all_done, CLIENT))
             for c in range(50)]
    for p in procs:
        p.start()
    for _ in procs:
        if not finished.acquire(timeout=300):
            raise RuntimeError("a client did not finish its posts")
    all_done.set()
    lat, bad = [], 0
    by_client = []
    for _ in procs:
        l, b = q.get()
        lat += l
        by_client.append(l)
        bad += b
    for p in procs:
        p.join()
    lat.sort()
    return lat[len(lat) // 2], p99_of(lat), bad, lat, slowest_by_turn(by_client)


def slowest_by_turn(by_client, count=10):
    """Where a round's slowest answers sit in their clients' turns ("0x7 2x3":
    seven were a client's first post): a stall of the store holds the post
    of one turn of every client at once."""
    slowest = sorted(((ms, turn) for l in by_client for turn, ms in enumerate(l)), reverse=True)[:count]
    turns = {}
    for _, turn in slowest:
        turns[turn] = turns.get(turn, 0) + 1
    return " ".join(f"{turn}x{n}" for turn, n in sorted(turns.items()))


def p99_of(lat):
    lat = sorted(lat)
    return lat[int(0.99 * (len(lat) - 1))]


def hog():
    while True:
        pass


def split_cores(agent_cores):
    """The agent's cores and the clients' (the rest of this process's)."""
    cores = sorted(os.sched_getaffinity(0))
    if agent_cores <= 0 or agent_cores >= len(cores):
        return None, None
    return set(cores[:agent_cores]), set(cores[agent_cores:])


def agent_with_printer(build, agent_cores, program):
    """The agent started on its own cores with one simulated printer added;
    with the clients' cores and the simulators, which the caller stops."""
    mine, clients = split_cores(agent_cores)
    sims = Simulators(build, 1, clients)
    agent = Agent(build, mine)
    agent.program = program
    try:
        agent.start()
        agent.stop()
        printer = agent.add_printer("Kitchen", "127.0.0.1", sims.ports[0])
        agent.start()
    except BaseException:
        agent.remove()
        sims.stop()
        raise
    return mine, clients, sims, agent, printer


def measure_intake(build, agent_cores, rounds=3, program=None):
    mine, clients, sims, agent, printer = agent_with_printer(build, agent_cores, program)
    if mine:
        print(f"intake  the agent on cores {sorted(mine)}, the clients on {sorted(clients)}")
    who = f"{program_name(program)} " if program else ""
    try:
        time.sleep(3)
        cores = sorted(os.sched_getaffinity(0))
        serial = 10_000
        posted = 0
        # Every answer of the run by condition: a round's p99 is the tenth
        # slowest of its thousand, and one stall of the machine moves it.
        answers = {False: [], True: []}
        for r in range(rounds):
            for beside in (False, True):
                hogs = []
                if beside:
                    for core in cores[2:]:
                        h = multiprocessing.Process(target=hog)
                        h.start()
                        os.sched_setaffinity(h.pid, {core})
                        hogs.append(h)
                    time.sleep(1)
                l = load()
                # Jobs of earlier rounds still printing: the round's clients meet them.
                backlog = posted - agent.done_count()
                cpu = agent.cpu_seconds()
                p50, p99, bad, lat, turns = intake_round(agent, printer, serial, clients)
                answers[beside] += lat
                posted += 1000
                # The agent's own work per job, which the machine's load does not change.
                per_job = (agent.cpu_seconds() - cpu) * 1000 / 1000
                serial += 10_000
                for h in hogs:
                    h.terminate()
                    h.join()
                what = f"beside a hog on {len(hogs)} cores" if beside else "quiet                  "
                goal = 20 if beside else 10
                print(f"intake  {who}round {r + 1} {what}  p50 {p50:5.2f} ms  p99 {p99:5.2f} ms   goal p99 <= {goal} ms"
                      f"   failures {bad}   agent CPU {per_job:.2f} ms a job (printing included)   still printing at the start {backlog}"
                      f"   slowest ten by turn {turns}"
                      f"   load {l:.1f}",
                      flush=True)
                time.sleep(3)
        quiet, beside = p99_of(answers[False]), p99_of(answers[True])
        print(f"intake  {who}the run's {len(answers[False])} quiet answers: p99 {quiet:5.2f} ms (goal <= 10 ms);"
              f" its {len(answers[True])} beside the hog: p99 {beside:5.2f} ms (goal <= 20 ms)"
              f"   {'both met' if quiet <= 10 and beside <= 20 else 'not both met'}", flush=True)
    finally:
        agent.remove()
        sims.stop()


def pin_process(pid, cores):
    """Every thread of a running process onto `cores` (a thread keeps the set it was made with)."""
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            os.sched_setaffinity(int(tid), cores)
        except ProcessLookupError:
            pass


def measure_intake_splits(build, rounds=5, program=None):
    """The intake beside a CPU hog, split so each figure says what it measures:
    pinned  the agent alone on two cores, the 50 clients on two others, a hog
            on every remaining core (the hog takes no core of theirs);
    shared  agent, clients and a hog on every core, all sharing them;
    quiet   the pinned split with no hog.
    The conditions take turns within each round."""
    cores = sorted(os.sched_getaffinity(0))
    if len(cores) < 4:
        print("splits  needs four cores or more (two for the agent, two for its clients)")
        return
    mine, clients, rest = set(cores[:2]), set(cores[2:4]), cores[4:]
    conditions = ("quiet", "pinned", "shared") if rest else ("quiet", "shared")
    if not rest:
        # A hog on the agent's or the clients' cores would measure something else.
        print(f"splits  pinned: not run, no core is left for the hog beside the agent's and the clients' ({cores})")
    _, _, sims, agent, printer = agent_with_printer(build, 2, program)
    who = f"{program_name(program)} " if program else ""
    print(f"splits  the agent on cores {sorted(mine)}, the clients on {sorted(clients)},"
          f" the pinned hog on {rest}; shared: everything on {cores}")
    answers = {"quiet": [], "pinned": [], "shared": []}
    round_p99 = {"quiet": [], "pinned": [], "shared": []}
    goals = {"quiet": 10, "pinned": 20, "shared": None}
    try:
        time.sleep(3)
        serial = 500_000
        posted = 0
        for r in range(rounds):
            for condition in conditions:
                hog_cores = {"quiet": [], "pinned": rest, "shared": cores}[condition]
                pin_process(agent.proc.pid, set(cores) if condition == "shared" else mine)
                client_cores = set(cores) if condition == "shared" else clients
                hogs = []
                for core in hog_cores:
                    h = multiprocessing.Process(target=hog)
                    h.start()
                    os.sched_setaffinity(h.pid, {core})
                    hogs.append(h)
                if hogs:
                    time.sleep(1)
                l = load()
                backlog = posted - agent.done_count()
                p50, p99, bad, lat, turns = intake_round(agent, printer, serial, client_cores)
                answers[condition] += lat
                round_p99[condition].append(p99)
                posted += 1000
                serial += 10_000
                for h in hogs:
                    h.terminate()
                    h.join()
                goal = goals[condition]
                goal_text = f"goal p99 <= {goal} ms" if goal else "no goal (reported)"
                print(f"splits  {who}round {r + 1} {condition:6}  p50 {p50:5.2f} ms  p99 {p99:6.2f} ms   {goal_text}"
                      f"   failures {bad}   still printing at the start {backlog}   slowest ten by turn {turns}"
                      f"   load {l:.1f}", flush=True)
                time.sleep(3)
        for condition, lat in answers.items():
            if not lat:
                continue
            goal = goals[condition]
            per_round = sorted(round_p99[condition])
            met = f", {sum(p <= goal for p in per_round)} of {len(per_round)} rounds within it" if goal else ""
            print(f"splits  {who}{condition}: round p99s {' '.join(f'{p:.1f}' for p in per_round)} ms,"
                  f" median {per_round[len(per_round) // 2]:.1f}; the run's {len(lat)} answers p99 {p99_of(lat):6.2f} ms"
                  + (f" (goal <= {goal} ms{met})" if goal else " (no goal)"), flush=True)
    finally:
        agent.remove()
        sims.stop()


def measure_intake_analysed(build, agent_cores, program=None):
    """The intake on a store whose statistics are those of its first
    maintenance pass: analysed while it held two jobs. Ten thousand printed
    jobs are then stored behind the agent's back (as a day's work adds), so
    the statistics no longer say how large the table is."""
    _, clients, sims, agent, printer = agent_with_printer(build, agent_cores, program)
    who = f"{program_name(program)} " if program else ""
    try:
        conn = http.client.HTTPConnection("127.0.0.1", agent.port, timeout=30)
        for i in range(2):
            post(conn, job_body(i, printer, tag="first"))
        conn.close()
        wait_until(lambda: agent.done_count() >= 2, 30)
        agent.stop()
        c = sqlite3.connect(agent.db)
        try:
            c.execute("ANALYZE")
            c.execute("""WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
                INSERT INTO print_jobs (id, server_job_id, schema_version, location_id, kind, payload_json, state,
                    server_created_at, received_at, updated_at, completed_at, attempt_id)
                SELECT lower(hex(randomblob(16))), 'older-' || i, 1, 'l', 'kitchen_ticket',
                    '{"note":"' || hex(randomblob(300)) || '"}', 'SUBMITTED', '2024-05-01T09:00:00+00:00',
                    '2024-05-01T09:00:00+00:00', '2024-05-01T09:00:00+00:00', '2024-05-01T09:00:00+00:00',
                    'older-' || i FROM n""")
            c.commit()
            stat = c.execute("SELECT stat FROM sqlite_stat1 WHERE idx = 'idx_print_jobs_attempt_dest'").fetchone()
        finally:
            c.close()
        agent.start()
        time.sleep(3)
        p50, p99, bad, _, turns = intake_round(agent, printer, 10_000, clients)
        print(f"analysed {who}a store analysed at two jobs ({stat[0] if stat else 'no statistics'}), 10,002 jobs in it:"
              f" p50 {p50:5.2f} ms  p99 {p99:5.2f} ms (goal <= 10 ms)   failures {bad}"
              f"   slowest ten by turn {turns}   load {load():.1f}", flush=True)
    finally:
        agent.remove()
        sims.stop()


# ------------------------------------------------------------------ drain

def seed_queue(agent, printers, size):
    """Queues `size` jobs spread over the printers with the printers off,
    then switches them on: the drain starts with the agent's next start."""
    with sqlite3.connect(agent.db) as c:
        c.execute("UPDATE printer_configs SET enabled = 0")
    agent.start()
    conn = http.client.HTTPConnection("127.0.0.1", agent.port, timeout=60)
    for i in range(size):
        status, _ = post(conn, job_body(i, printers[i % len(printers)], tag="q"))
        if status != 202:
            raise RuntimeError(f"job {i} answered {status}")
    agent.stop()
    with sqlite3.connect(agent.db) as c:
        c.execute("UPDATE print_jobs SET state = 'VALIDATED', next_attempt_at = NULL, last_error_code = NULL, "
                  "last_error_message = NULL, attempt_count = 0 WHERE state NOT IN ('SUBMITTED', 'CONFIRMED')")
        c.execute("UPDATE printer_configs SET enabled = 1")
    c = sqlite3.connect(agent.db, isolation_level=None)
    c.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    c.close()


def drained_rate(agent):
    """Jobs a second between the first and the last printed job, from the
    store's own completion times: a poll's sampling step would count the
    jobs printed before its first look as free, which flatters a small queue."""
    c = sqlite3.connect(f"file:{agent.db}?mode=ro", uri=True, timeout=5)
    try:
        n, first, last = c.execute("SELECT COUNT(*), MIN(julianday(completed_at)), MAX(julianday(completed_at)) "
                                   "FROM print_jobs WHERE state IN ('SUBMITTED', 'CONFIRMED')").fetchone()
    finally:
        c.close()
    took = (last - first) * 86400.0 if n > 1 else 0
    return (n - 1) / took if took > 0 else 0.0


def point_printers(agent, printers, ports):
    with sqlite3.connect(agent.db) as c:
        for pid, port in zip(printers, ports):
            c.execute("UPDATE printer_configs SET endpoint_json = ? WHERE id = ?",
                      (json.dumps({"type": "esc_pos_tcp", "host": "127.0.0.1", "port": port, "profile_id": ""}), pid))


def seed_store(build, size):
    """A store with `size` queued jobs over three live printers and a dead
    one, made once per size; every round drains a copy of it."""
    agent = Agent(build)
    agent.start()
    agent.stop()
    printers = [agent.add_printer(f"Live {i}", "127.0.0.1", 9) for i in range(3)]
    printers.append(agent.add_printer("Dead", DEAD_PRINTER, 9100))
    seed_queue(agent, printers, size)
    return agent, printers


def program_name(program):
    """A compared build by its folder: every build's program has the same name."""
    if not program:
        return "agent"
    folder = os.path.dirname(os.path.dirname(os.path.abspath(program)))
    return os.path.basename(folder) or os.path.basename(program)


def drain_round(build, seeded, printers, size, cores, others, program=None):
    sims = Simulators(build, 3, others)
    agent = Agent(build, cores)
    agent.program = program
    try:
        shutil.rmtree(agent.home)
        # Without the shared-memory index: a connection of this script to the
        # seeded store, closed by the collector while the copy ran, took the
        # file away under it (and a copied index is rebuilt anyway).
        shutil.copytree(seeded.home, agent.home, ignore=shutil.ignore_patterns("*-shm"))
        point_printers(agent, printers[:3], sims.ports)
        live = size - size // 4
        agent.start()
        started = time.time()
        max_wal, samples, loads = 0.0, [], []
        while True:
            done = agent.done_count()
            now = time.time()
            samples.append((now, done))
            loads.append(load())
            max_wal = max(max_wal, agent.wal_mb())
            if done >= live or now - started > 1200:
                break
            time.sleep(0.25)
        # The longest stretch without a finished job, the drain's stall.
        stall = max((b[0] - a[0] for a, b in zip(samples, samples[1:]) if b[1] == a[1] and a[1]), default=0)
        seconds = max(1e-3, samples[-1][0] - started)
        # The drain's own run of the agent (its output starts anew at each start).
        recounts = agent.log_lines(r"Queue counts read from the store")
        reads = agent.log_lines(r"get_agent_status: ENTRY") / seconds
        rate = drained_rate(agent)
        time.sleep(4)
        rest_wal = agent.wal_mb()
        print(f"drain   {program_name(program):>12s} {size:6d} jobs ({live} live)  {rate:7.1f} jobs/s   longest pause {stall:4.2f} s   "
              f"log max {max_wal:6.2f} MB (goal <= 64) at rest {rest_wal:5.2f} MB (goal: a few MB)   "
              f"status reads {reads:5.1f}/s, counts read from the store {recounts} times in {seconds:.0f} s   "
              f"load {statistics.mean(loads):.1f}", flush=True)
        return rate
    except Exception:
        if agent.log:
            agent.log.flush()
            shutil.copy(os.path.join(agent.home, "agent.out"), f"/tmp/qiro-outside-failed-{size}.out")
        raise
    finally:
        agent.remove()
        sims.stop()


def measure_drain(build, sizes, rounds, agent_cores, programs=None):
    """`programs`: agent programs compared in the same sitting (each size's
    rounds alternate between them); none: the build's own."""
    programs = programs or [None]
    mine, others = split_cores(agent_cores)
    if mine:
        print(f"drain   the agent on cores {sorted(mine)}, the printers on {sorted(others)}")
    seeded = {size: seed_store(build, size) for size in sizes}
    results = {(p, size): [] for p in programs for size in sizes}
    try:
        # Each round takes the sizes in another order, so that every size's
        # median comes from the same stretch of the machine's load.
        for r in range(rounds):
            order = sizes[r % len(sizes):] + sizes[:r % len(sizes)]
            if r % 2:
                order.reverse()
            for size in order:
                store, printers = seeded[size]
                for p in (programs if r % 2 == 0 else programs[::-1]):
                    results[(p, size)].append(drain_round(build, store, printers, size, mine, others, p))
    finally:
        for store, _ in seeded.values():
            store.remove()
    for p in programs:
        name = program_name(p)
        medians = {size: statistics.median(results[(p, size)]) for size in sizes}
        for size in sizes:
            print(f"drain   {name:>12s} {size:6d} jobs: median {medians[size]:7.1f} jobs/s over "
                  f"{len(results[(p, size)])} rounds ({', '.join(f'{x:.0f}' for x in results[(p, size)])})")
        if len(medians) > 1:
            lo, hi = min(medians.values()), max(medians.values())
            print(f"drain   {name:>12s} spread {100 * (hi - lo) / hi:4.1f}% between the sizes' medians   "
                  f"goal: within 20%")


# ------------------------------------------------------------------ render

def measure_render(build, rounds=10):
    bench = os.path.join(build, "bench/receipts_bench")
    if not os.path.exists(bench):
        bench = shutil.which("receipts_bench") or ""
    if not bench:
        # A default build makes no benchmarks.
        print(f"render  no receipts_bench in {build}/bench: build the target `benchmarks` (make bench) first")
        return
    figures, references = [], []
    for _ in range(rounds):
        out = subprocess.run([bench, "--benchmark_filter=AllNewTexts", "--benchmark_min_time=0.5",
                              "--benchmark_color=false"], capture_output=True, text=True).stdout
        m = re.search(r"every text new\s+([\d.]+)\s+reference ([\d.]+)", out)
        if m:
            figures.append(float(m.group(1)))
            references.append(float(m.group(2)))
    if figures:
        figures.sort()
        print(f"render  every-text-new receipt, {len(figures)} rounds: median {statistics.median(figures):.3f} ms "
              f"(reference renderer {statistics.median(references):.3f} ms), max {figures[-1]:.3f} ms, "
              f"rounds above 1.2 ms: {sum(f > 1.2 for f in figures)}   load {load():.1f}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--only", default="memory,intake,analysed,drain,render")
    ap.add_argument("--sizes", default="300,5000,20000")
    ap.add_argument("--rounds", type=int, default=3, help="drain rounds per size")
    ap.add_argument("--agents", default="",
                    help="agent programs to compare in one sitting (comma-separated; intake and drain)")
    ap.add_argument("--split-rounds", type=int, default=5, help="rounds of the intake splits")
    ap.add_argument("--intake-rounds", type=int, default=3, help="rounds of the intake (each quiet, then beside the hog)")
    ap.add_argument("--agent-cores", type=int, default=4,
                    help="cores of this process's set the agent runs on alone (0: it shares them all)")
    ap.add_argument("--client", choices=("raw", "http"), default="raw",
                    help="the intake's clients: prepared requests on a raw socket, or http.client")
    args = ap.parse_args()
    global CLIENT
    CLIENT = args.client
    build = os.path.abspath(args.build)
    enter_namespace()
    print(f"cores {sorted(os.sched_getaffinity(0))}   load {load():.1f}")
    only = args.only.split(",")
    if "memory" in only:
        measure_memory(build)
    programs = [os.path.abspath(p) for p in args.agents.split(",") if p]
    if "intake" in only:
        if programs:
            # Whole sittings, alternating: each build meets the machine as it
            # is twice, the first build first and last.
            for p in programs + programs[::-1]:
                measure_intake(build, args.agent_cores, rounds=args.intake_rounds, program=p)
        else:
            measure_intake(build, args.agent_cores, rounds=args.intake_rounds)
    if "splits" in only:
        for p in programs + programs[::-1] or [None]:
            measure_intake_splits(build, args.split_rounds, program=p)
    if "analysed" in only:
        for p in programs + programs[::-1] or [None]:
            measure_intake_analysed(build, args.agent_cores, program=p)
    if "drain" in only:
        measure_drain(build, [int(s) for s in args.sizes.split(",")], args.rounds, args.agent_cores, programs)
    if "render" in only:
        measure_render(build)


if __name__ == "__main__":
    main()
