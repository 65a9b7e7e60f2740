#!/usr/bin/env python3
"""Fails when a source file includes a header from a layer above its own.

The layers, lowest first, are the folders of src/. A file may include headers
of its own layer and of the layers below it. Project plug-ins see only the
ground and the plug-in interface.
"""
import re
import sys
from pathlib import Path

LAYERS = ["ground", "quorvane_project", "highlight", "editor", "project", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def allowed_for(path, root):
    parts = path.relative_to(root).parts
    if parts[0] == "src" and parts[1] in LAYERS:
        return set(LAYERS[: LAYERS.index(parts[1]) + 1])
    if parts[0] == "plugins":
        return {"ground", "quorvane_project"}
    return None


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[1])
    faults = []
    for path in sorted(list((root / "src").rglob("*")) + list((root / "plugins").rglob("*"))):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        allowed = allowed_for(path, root)
        if allowed is None:
            continue
        for folder in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if folder in LAYERS and folder not in allowed:
                faults.append(f"{path.relative_to(root)} includes from {folder}/")
    for fault in faults:
        print(fault)
    print(f"{'layering: ok' if not faults else 'layering: %d includes run up' % len(faults)}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
