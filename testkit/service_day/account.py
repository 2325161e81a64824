#!/usr/bin/env python3
"""The account of a service-day run (scripts/service-day.sh): what the devices placed, what the cloud holds,
the numbers of each business day, the tickets each printer cut (read off their dots), the payments, the
changes the cloud refused and confirm -> first byte. Prints a table, writes RUN/account.json and exits 1
when anything was lost, doubled, misnumbered or overpaid.

    account.py RUN_DIR T0_MS T1_MS
"""

import collections
import glob
import json
import os
import re
import sys

# After a fault ends, the queues it left take this long to drain; those tickets are not the steady figure.
SETTLE_MS = 30000


def lines(path):
    out = []
    if not os.path.exists(path):
        return out
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("{"):
                try:
                    out.append(json.loads(line))
                except ValueError:
                    pass
    return out


def percentile(values, share):
    if not values:
        return None
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * share // 100))
    return ordered[int(rank) - 1]


def main():
    run, t0, t1 = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    devices = {}
    for path in sorted(glob.glob(os.path.join(run, "devices", "*.jsonl"))):
        devices[os.path.basename(path)[:-6]] = lines(path)
    faults = lines(os.path.join(run, "faults.jsonl"))

    # ---- what the devices placed ----
    placed = {}  # client id -> the device's line
    failed = []
    confirm_at = {}  # client id -> when it was confirmed (placed confirmed, or confirmed later)
    cancelled = set()
    paid_by_device = collections.Counter()
    for tag, events in devices.items():
        for e in events:
            cid = e.get("cid")
            if e.get("ev") == "place":
                if e.get("ok"):
                    placed[cid] = e
                    if e.get("confirm_ms"):
                        confirm_at[cid] = e["confirm_ms"]
                else:
                    failed.append(e)
            elif e.get("ev") == "ui_attempt":  # the clicks went through and no order came of them
                failed.append(e)
            elif e.get("ev") == "confirm" and e.get("ok"):
                confirm_at.setdefault(cid, e["confirm_ms"])
            elif e.get("ev") == "cancel" and e.get("ok"):
                cancelled.add(cid)
            elif e.get("ev") == "pay" and e.get("ok"):
                paid_by_device[cid] += 1

    # ---- what the cloud holds ----
    try:
        with open(os.path.join(run, "cloud", "orders.json"), encoding="utf-8") as f:
            cloud = json.load(f).get("orders", [])
    except (OSError, ValueError):
        cloud = []
    by_client = collections.defaultdict(list)
    for o in cloud:
        by_client[o.get("client_order_id") or ""].append(o)
    # The run's: the devices' own ids, and the station page's (its "order_..." ids; the sample day has none).
    run_orders = {cid: rows for cid, rows in by_client.items()
                  if cid.startswith("sd_") or cid.startswith("order_") or cid in placed}
    lost = sorted(cid for cid in placed if cid not in run_orders)
    doubled = sorted(cid for cid, rows in run_orders.items() if len(rows) > 1)
    unknown = sorted(cid for cid in run_orders if cid not in placed)

    # ---- numbers per business day (the branch's, the day's earlier orders too) ----
    days = collections.defaultdict(list)
    for o in cloud:
        if o.get("order_number") is not None:
            days[(o.get("branch_id"), o.get("business_date"))].append(int(o["order_number"]))
    duplicate_numbers = []
    gaps = []
    for (branch_id, day), numbers in days.items():
        count = collections.Counter(numbers)
        duplicate_numbers += [{"branch": branch_id, "day": day, "number": n, "times": c}
                              for n, c in sorted(count.items()) if c > 1]
        ordered = sorted(count)
        gaps += [{"branch": branch_id, "day": day, "after": a, "next": b}
                 for a, b in zip(ordered, ordered[1:]) if b > a + 1]
    number_of = {cid: rows[0].get("order_number") for cid, rows in run_orders.items()}
    # The number a device was given and the cloud's differ: the ticket (printed with the first) is misnumbered.
    renumbered = sorted(cid for cid, e in placed.items()
                        if e.get("number") is not None and number_of.get(cid) is not None
                        and int(e["number"]) != int(number_of[cid]))

    # ---- tickets per printer, read off their dots ----
    numbers_read = {}
    for r in lines(os.path.join(run, "printers", "numbers.jsonl")):
        numbers_read[os.path.basename(r["png"])] = r.get("number")
    expected = collections.Counter()
    # A page order whose clicks seemed to come to nothing, yet came (placed settled, so printed).
    for cid in unknown:
        if cid.startswith("order_") and number_of.get(cid) is not None:
            expected[int(number_of[cid])] += 1
    for cid in confirm_at:
        if number_of.get(cid) is not None:
            expected[int(number_of[cid])] += 1
    printers = {}
    first_byte = {}  # number -> first byte at the kitchen
    for path in sorted(glob.glob(os.path.join(run, "printers", "*.jsonl"))):
        name = os.path.basename(path)[:-6]
        if name == "numbers":
            continue
        events = lines(path)
        tickets = [e for e in events if e.get("ev") == "ticket"]
        got = collections.Counter()
        unread = 0
        for t in tickets:
            n = numbers_read.get(os.path.basename(t["png"]))
            if n is None:
                unread += 1
                continue
            got[n] += 1
            if name == "kitchen":
                first_byte.setdefault(n, t["first_byte"])
        cut_short = sum(1 for e in events if e.get("ev") == "closed" and e.get("uncut"))
        printers[name] = {
            "tickets": len(tickets),
            "expected": sum(expected.values()),
            "missing": sorted(n for n in expected if got[n] == 0),
            "doubled": sorted(n for n in got if got[n] > 1),
            "not_ordered": sorted(n for n in got if n not in expected),
            "unread": unread,
            "cut_short_connections": cut_short,
        }

    # ---- payments ----
    overpaid = []
    payment_doubled = []
    payments = 0
    for cid, rows in run_orders.items():
        o = rows[0]
        pays = o.get("payments") or []
        payments += len(pays)
        total = float(o.get("total") or 0)
        paid = sum(float(p.get("amount") or 0) for p in pays if p.get("status", "success") == "success")
        if paid > total + 0.005:
            overpaid.append({"order": cid, "total": total, "paid": paid})
        ids = collections.Counter(p.get("id") for p in pays)
        payment_doubled += [{"order": cid, "payment": i} for i, c in ids.items() if c > 1]

    # ---- changes the cloud refused ----
    refused = 0
    console = os.path.join(run, "cloud", "console.log")
    if os.path.exists(console):
        with open(console, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.search(r"sync push: \d+ accepted, (\d+) refused", line)
                if m:
                    refused += int(m.group(1))

    # ---- confirm -> first byte at the kitchen ----
    def in_fault(ms):
        return any(f["start"] <= ms <= f["end"] + SETTLE_MS for f in faults)

    latencies, steady = [], []
    for cid, at in confirm_at.items():
        n = number_of.get(cid)
        if n is None or int(n) not in first_byte:
            continue
        ms = first_byte[int(n)] - at
        latencies.append(ms)
        if not in_fault(at):
            steady.append(ms)

    kinds = collections.Counter(f["kind"] for f in faults)
    account = {
        "length_s": round((t1 - t0) / 1000),
        "faults": dict(kinds),
        "fault_windows": faults,
        "orders": {
            "placed": len(placed),
            "by_device": {tag: sum(1 for e in ev if e.get("ev") == "place" and e.get("ok"))
                          for tag, ev in devices.items()},
            "not_placed": len(failed),
            "confirmed": len(confirm_at),
            "cancelled": len(cancelled),
            "in_cloud": len(run_orders),
            "lost": lost,
            "doubled": doubled,
            "in_cloud_not_placed": unknown,
        },
        "numbers": {"days": len(days), "duplicates": duplicate_numbers, "gaps": gaps, "renumbered": renumbered},
        "tickets": printers,
        "payments": {"recorded": payments, "overpaid": overpaid, "doubled": payment_doubled},
        "cloud_refused_changes": refused,
        "confirm_to_first_byte_ms": {
            "all": {"n": len(latencies), "p50": percentile(latencies, 50), "p95": percentile(latencies, 95)},
            "outside_faults": {"n": len(steady), "p50": percentile(steady, 50), "p95": percentile(steady, 95)},
        },
    }
    problems = []
    if lost: problems.append(f"{len(lost)} lost")
    if doubled: problems.append(f"{len(doubled)} doubled in the cloud")
    if duplicate_numbers or renumbered: problems.append("misnumbered")
    for name, p in printers.items():
        if p["missing"]: problems.append(f"{len(p['missing'])} {name} tickets missing")
        if p["doubled"]: problems.append(f"{len(p['doubled'])} {name} tickets doubled")
        if p["not_ordered"]: problems.append(f"{len(p['not_ordered'])} {name} tickets of no confirmed order")
        if p["unread"]: problems.append(f"{p['unread']} {name} tickets unread")
    if overpaid: problems.append(f"{len(overpaid)} overpaid")
    if payment_doubled: problems.append(f"{len(payment_doubled)} payments doubled")
    if refused: problems.append(f"{refused} changes refused by the cloud")
    p95 = account["confirm_to_first_byte_ms"]["outside_faults"]["p95"]
    if p95 is None or p95 > 300: problems.append("p95 confirm -> first byte above 300 ms")
    account["problems"] = problems
    account["passed"] = not problems
    with open(os.path.join(run, "account.json"), "w", encoding="utf-8") as f:
        json.dump(account, f, ensure_ascii=False, indent=2)

    o = account["orders"]
    lat = account["confirm_to_first_byte_ms"]
    rows = [
        ("run length", f"{account['length_s']} s"),
        ("faults injected", ", ".join(f"{k} x{v}" for k, v in sorted(kinds.items())) or "none"),
        ("orders placed", f"{o['placed']} ({', '.join(f'{k} {v}' for k, v in sorted(o['by_device'].items()))});"
                          f" not placed {o['not_placed']}"),
        ("confirmed / cancelled", f"{o['confirmed']} / {o['cancelled']}"),
        ("orders in the cloud", f"{o['in_cloud']}; lost {len(lost)}, doubled {len(doubled)},"
                                f" unknown {len(unknown)}"),
        ("numbers", f"{len(days)} business day(s); duplicates {len(duplicate_numbers)}, gaps {len(gaps)},"
                    f" renumbered {len(renumbered)}"),
    ]
    for name, p in sorted(printers.items()):
        rows.append((f"tickets {name}", f"{p['tickets']} of {p['expected']}; missing {len(p['missing'])},"
                                        f" doubled {len(p['doubled'])}, not ordered {len(p['not_ordered'])},"
                                        f" unread {p['unread']}, cut short {p['cut_short_connections']}"))
    rows += [
        ("payments", f"{payments}; above a total {len(overpaid)}, doubled {len(payment_doubled)}"),
        ("changes refused by the cloud", str(refused)),
        ("confirm -> first byte (all)", f"n {lat['all']['n']}, p50 {lat['all']['p50']} ms, p95 {lat['all']['p95']} ms"),
        ("confirm -> first byte (outside faults)",
         f"n {lat['outside_faults']['n']}, p50 {lat['outside_faults']['p50']} ms, p95 {p95} ms (goal <= 300)"),
        ("result", "PASS" if not problems else "FAIL: " + "; ".join(problems)),
    ]
    width = max(len(k) for k, _ in rows)
    for k, v in rows:
        print(f"{k.ljust(width)}  {v}")
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
