#!/usr/bin/env python3
"""Renders a corpus of templates with Python's jinja2, the reference our
engine is compared with. Reads [{"template": ..., "payload": <json text>}]
from the file given, writes [{"ok": bool, "out": text}] to stdout."""

import json
import sys

from jinja2 import Environment


def sorted_object(pairs):
    # Our payload objects keep their keys in byte order; so must the reference.
    return dict(sorted(pairs))


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        cases = json.load(f)
    env = Environment()
    results = []
    for case in cases:
        try:
            context = json.loads(case["payload"], object_pairs_hook=sorted_object)
            template = env.from_string(case["template"])
            out = template.render(**context) if isinstance(context, dict) else template.render()
            results.append({"ok": True, "out": out})
        except Exception as error:  # the comparison only needs to know it failed
            results.append({"ok": False, "out": type(error).__name__ + ": " + str(error)})
    sys.stdout.write(json.dumps(results, ensure_ascii=False))


if __name__ == "__main__":
    main()
