#!/usr/bin/env python3
"""Time from a real click in Qiro's window to the first byte of the ticket at the printer.

The script stands in front of the kitchen printer: it listens on the port the print agent's
network printer points at, passes every byte on to the real printer (or the simulator) when
--forward names one, and notes when the first byte of each ticket arrives. For each round it
runs the optional preparing clicks or command, clicks the button with xdotool on the X display
and waits for the next ticket. A connection that only asks for the printer's status (DLE EOT)
or opens and closes without data is a probe, not a ticket, and is answered and ignored.

Example, with `make run` (see bench/README.md):
    bench/click_to_ticket.py --display :0 --listen 9105 --forward 127.0.0.1:PORT \
        --before 640,430 --at 700,690 --count 13
"""

import argparse
import os
import queue
import shlex
import socket
import statistics
import subprocess
import sys
import threading
import time

STATUS_QUERY_PREFIX = b"\x10\x04"  # DLE EOT n
STATUS_ANSWER = b"\x12"  # online, no error


def parse_point(text):
    x, y = text.replace(" ", "").split(",")
    return int(x), int(y)


class TicketListener:
    """Accepts the agent's connections and reports the first byte of every ticket."""

    def __init__(self, port, forward):
        self.forward = forward
        self.arrivals = queue.Queue()
        self.serving = []  # the connections' threads, so the last ticket reaches the printer before the exit
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", port))
        self.server.listen(16)
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            conn, _ = self.server.accept()
            thread = threading.Thread(target=self._serve, args=(conn,), daemon=True)
            self.serving.append(thread)
            thread.start()

    def drain(self, timeout):
        """Waits, at most `timeout` seconds, for the tickets still being passed on."""
        deadline = time.monotonic() + timeout
        for thread in list(self.serving):
            thread.join(max(0.0, deadline - time.monotonic()))

    def _open_upstream(self):
        if not self.forward:
            return None
        host, port = self.forward.rsplit(":", 1)
        try:
            return socket.create_connection((host, int(port)), timeout=5)
        except OSError as error:
            print(f"# could not reach {self.forward}: {error}", file=sys.stderr)
            return None

    def _serve(self, conn):
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        upstream = None
        ticket_seen = False
        try:
            while True:
                data = conn.recv(65536)
                arrived = time.monotonic()
                if not data:
                    break
                if not ticket_seen and data.startswith(STATUS_QUERY_PREFIX) and len(data) <= 3:
                    conn.sendall(STATUS_ANSWER)
                    continue
                if not ticket_seen:
                    ticket_seen = True
                    self.arrivals.put(arrived)
                    upstream = self._open_upstream()
                if upstream is not None:
                    upstream.sendall(data)
        except OSError:
            pass
        finally:
            conn.close()
            if upstream is not None:
                upstream.close()


def xdotool(display, *args):
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["xdotool", *args], env=env, check=True)


def percentile(values, share):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * share // 100))
    return ordered[int(rank) - 1]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--display", default=os.environ.get("DISPLAY", ""), help="X display (default $DISPLAY)")
    parser.add_argument("--window", default=os.environ.get("QIRO_WINDOW", "Qiro Vendor"),
                        help="part of the Qiro window's name; it is raised before each round")
    parser.add_argument("--at", required=True, type=parse_point, help="screen point X,Y of the button to time")
    parser.add_argument("--before", action="append", default=[], type=parse_point,
                        help="screen point X,Y clicked before the timed click (repeatable, in order)")
    parser.add_argument("--before-cmd", default="", help="shell command run before each round")
    parser.add_argument("--pause", type=float, default=1.0, help="seconds between preparing clicks")
    parser.add_argument("--listen", type=int, default=int(os.environ.get("QIRO_TICKET_PORT", "0") or 0),
                        help="port the agent's network printer points at")
    parser.add_argument("--forward", default=os.environ.get("QIRO_TICKET_FORWARD", ""),
                        help="HOST:PORT of the real printer to pass tickets on to")
    parser.add_argument("--count", type=int, default=1, help="rounds")
    parser.add_argument("--timeout", type=float, default=10.0, help="seconds to wait for a ticket")
    parser.add_argument("--settle", type=float, default=1.5, help="seconds to wait after each ticket")
    args = parser.parse_args()
    if not args.display or not args.listen:
        parser.error("--display and --listen are needed")

    listener = TicketListener(args.listen, args.forward)
    figures = []
    for round_no in range(1, args.count + 1):
        if args.before_cmd:
            subprocess.run(args.before_cmd, shell=True, check=True)
        if args.window:
            found = subprocess.run(["xdotool", "search", "--name", args.window], env=dict(os.environ, DISPLAY=args.display),
                                   capture_output=True, text=True).stdout.split()
            if found:
                xdotool(args.display, "windowraise", found[0])
        for x, y in args.before:
            xdotool(args.display, "mousemove", str(x), str(y), "click", "1")
            time.sleep(args.pause)
        xdotool(args.display, "mousemove", str(args.at[0]), str(args.at[1]))
        time.sleep(0.2)
        while not listener.arrivals.empty():  # a late ticket of an earlier round is not this one's
            listener.arrivals.get_nowait()
        clicked = time.monotonic()
        clicked_at = time.strftime("%H:%M:%S", time.localtime()) + f".{int(time.time() * 1000) % 1000:03d}"
        xdotool(args.display, "click", "1")
        try:
            arrived = listener.arrivals.get(timeout=args.timeout)
        except queue.Empty:
            print(f"round {round_no}: no ticket within {args.timeout:g} s", flush=True)
            continue
        ms = (arrived - clicked) * 1000.0
        figures.append(ms)
        print(f"round {round_no}: {ms:.0f} ms (clicked at {clicked_at})", flush=True)
        time.sleep(args.settle)

    listener.drain(10.0)
    if figures:
        print(f"tickets {len(figures)}/{args.count}  median {statistics.median(figures):.0f} ms  "
              f"p95 {percentile(figures, 95):.0f} ms  max {max(figures):.0f} ms")
    return 0 if len(figures) == args.count else 1


if __name__ == "__main__":
    sys.exit(main())
