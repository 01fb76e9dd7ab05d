#!/usr/bin/env bash
# Checks that every include of the program's code goes one way: the
# platform layer's folders each use only those listed for them (see
# platform/CMakeLists.txt), the pure logic only the platform layer, the
# window only those and the logic, the program everything. The resources
# compiled in may be used anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - <<'PY'
import pathlib, re, sys

platform = {
    "base": [],
    "page": ["base"],
    "controls": ["base"],
    "panel": ["base", "page", "controls"],
    "net": ["base", "controls"],
    "forms": ["base", "controls", "panel", "net"],
    "app": ["base", "controls", "panel", "net", "forms"],
}
everywhere = ["resources"]
top = {
    "clock": ["platform"],
    "web": ["platform"],
    "main": ["platform", "clock", "web"],
    "app": ["platform", "clock", "web", "main"],
}
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
wrong = []
for folder in ["platform", *top]:
    for path in sorted(pathlib.Path(folder).rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        parts = path.parts
        for name in include.findall(path.read_text()):
            first = name.split("/")[0]
            if "/" not in name or first in everywhere or first == parts[0] and parts[0] != "platform":
                continue
            if parts[0] == "platform":
                room = parts[1] if len(parts) > 2 else None
                target = name.split("/")
                if room is None or room not in platform:
                    wrong.append(f"{path}: lies in no room of the platform layer")
                    break
                if target[0] != "platform" or len(target) < 3:
                    wrong.append(f"{path}: includes {name}, outside the platform layer")
                elif target[1] != room and target[1] not in platform[room]:
                    wrong.append(f"{path}: includes {name}; {room}/ may use {', '.join(platform[room]) or 'no other room'}")
            elif first not in top[parts[0]]:
                wrong.append(f"{path}: includes {name}; {parts[0]}/ may use {', '.join(top[parts[0]])}")
if wrong:
    print("\n".join(wrong), file=sys.stderr)
    sys.exit(1)
print("includes go one way")
PY
