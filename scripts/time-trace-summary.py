#!/usr/bin/env python3
"""Sums clang's -ftime-trace files: where a build's compile time goes.

Usage: scripts/time-trace-summary.py [--top N] TRACE.json...

Prints, over all the traces given:
  - the compiler's phases (front end, back end, ...), in seconds
  - headers by inclusive parse time ("Source" events); a header that several
    others include counts once per file that reads it, so the list shows
    which headers are worth making lighter or leaving out
  - the folders of those headers (app_module/features/orders, Qt, ...)
  - template instantiations by template (arguments dropped), inclusive
  - the code generated for functions ("OptFunction"), by function

Make the traces with `-ftime-trace -ftime-trace-granularity=100` added to a
compile line (compile_commands.json holds them); the .json lands beside the
object file.
"""
import argparse
import collections
import json
import os
import re
import sys


def template_name(detail):
    # "qcoro::Task<void>::promise_type::..." -> the name before its arguments
    depth = 0
    out = []
    for ch in detail:
        if ch == "<":
            if depth == 0:
                out.append("<>")
            depth += 1
        elif ch == ">":
            depth = max(0, depth - 1)
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def folder(path):
    path = os.path.normpath(path)
    for marker, name in (("/qt6/", "Qt"), ("/qcoro6/", "QCoro"), ("/nlohmann/", "nlohmann json"),
                         ("/c++/", "C++ library")):
        if marker in path:
            return name
    m = re.search(r"(app_module/(?:features|core|shared)/[^/]+|agent/[^/]+|common/[^/]+|testkit/[^/]+|app_module/tests/[^/]+)", path)
    if m:
        return m.group(1)
    return os.path.dirname(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--top", type=int, default=25)
    ap.add_argument("traces", nargs="+")
    args = ap.parse_args()

    phases = collections.Counter()
    headers = collections.Counter()
    header_files = collections.Counter()
    folders = collections.Counter()
    templates = collections.Counter()
    functions = collections.Counter()
    for trace in args.traces:
        with open(trace) as f:
            events = json.load(f).get("traceEvents", [])
        sources = []
        for ev in events:
            if ev.get("ph") != "X":
                continue
            name = ev.get("name", "")
            dur = ev.get("dur", 0) / 1e6
            detail = ev.get("args", {}).get("detail", "")
            if name.startswith("Total "):
                phases[name[6:]] += dur
            elif name == "Source":
                sources.append((ev["ts"], ev["ts"] + ev["dur"], detail))
            elif name in ("InstantiateFunction", "InstantiateClass"):
                templates[template_name(detail)] += dur
            elif name == "OptFunction":
                functions[detail] += dur
        # Inclusive per header; folders count only the outermost header of a
        # folder, so nested headers of the same folder are not counted twice.
        sources.sort()
        stack = []
        seen = set()
        for start, end, path in sources:
            while stack and stack[-1][1] <= start:
                stack.pop()
            headers[path] += (end - start) / 1.0e6
            if path not in seen:
                header_files[path] += 1
                seen.add(path)
            fold = folder(path)
            if not any(folder(p) == fold for _, _, p in stack):
                folders[fold] += (end - start) / 1e6
            stack.append((start, end, path))

    def show(title, counter, extra=None):
        print(f"\n{title}")
        for key, secs in counter.most_common(args.top):
            more = f"  ({extra[key]} files)" if extra else ""
            print(f"  {secs:8.1f} s  {key}{more}")

    print(f"{len(args.traces)} traces")
    show("phases (s)", phases)
    show("headers, inclusive", headers, header_files)
    show("folders, inclusive (outermost header of each)", folders)
    show("template instantiations, inclusive", templates)
    show("code generated, by function", functions)


if __name__ == "__main__":
    sys.exit(main())
