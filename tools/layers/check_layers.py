#!/usr/bin/env python3
"""Fails when an engine or platform file includes a header of a layer above
its own. Usage: check_layers.py [project root]

A layer may include its own headers, those of the layers it names below, and
the public header lumcore/lumcore.h. Model, containers and formats form one
layer (the parsed book): they call each other's code pages and containers.
"""
import os
import re
import sys

# Folder (relative to the project root) -> layer name.
FOLDERS = {
    "engine/generated": "generated",
    "engine/core/base": "base",
    "platform": "platform",
    "engine/model": "document",
    "engine/containers": "document",
    "engine/formats": "document",
    "engine/core/drawing": "drawing",
    "engine/core/layout": "layout",
    "engine/core/page": "page",
    "engine/core/engine": "engine",
}

# Layer -> the layers below it that it may use.
BELOW = {
    "generated": [],
    "base": ["generated"],
    "platform": ["base", "generated"],
    "document": ["base", "generated"],
    "drawing": ["document", "platform", "base", "generated"],
    "layout": ["drawing", "document", "platform", "base", "generated"],
    "page": ["layout", "drawing", "document", "platform", "base", "generated"],
    "engine": ["page", "layout", "drawing", "document", "platform", "base", "generated"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    """The layer of a path relative to the root, or None."""
    best = None
    for folder, layer in FOLDERS.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, layer)
    return best[1] if best else None


def included_layer(name):
    """The layer of an include written relative to engine/ or the root."""
    if name.startswith("lumcore/"):
        return "public"
    return layer_of("engine/" + name) or layer_of(name)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    faults = []
    for top in ("engine", "platform"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not file.endswith((".h", ".cpp")):
                    continue
                full = os.path.join(folder, file)
                rel = os.path.relpath(full, root)
                own = layer_of(rel)
                if own is None:
                    continue
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = included_layer(match.group(1))
                        if target in (None, "public", own) or target in BELOW[own]:
                            continue
                        faults.append(f"{rel}:{number}: layer '{own}' includes "
                                      f"\"{match.group(1)}\" of layer '{target}' above it")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
