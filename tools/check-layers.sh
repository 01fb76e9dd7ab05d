#!/usr/bin/env bash
# Checks that every include of the program's code goes one way: the
# platform layer's folders each use only those listed for them (see
# platform/CMakeLists.txt), the pure logic only the platform's Qt Core
# library (base/, page/), the window the platform and the logic, the
# program everything. The files compiled in (resources/) are read by the
# platform's widgets library, the window and the program.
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
# The files compiled in: read by the controls' canvas, the window and the
# program, not by the Qt Core library (base/, page/), which does not link
# them.
resources = {"controls", "panel", "net", "forms", "app"}
# The pure logic links the platform's Qt Core library alone: base/ and page/.
core = ["platform/base", "platform/page"]
top = {
    "clock": core,
    "web": core,
    "main": ["platform", "clock", "web", "resources"],
    "app": ["platform", "clock", "web", "main", "resources"],
}
include = re.compile(r'^\s*#\s*include\s+["<]((?:platform|clock|web|main|app|resources)/[^">]+)[">]', re.M)
wrong = []
for folder in ["platform", *top]:
    for path in sorted(pathlib.Path(folder).rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        parts = path.parts
        if parts[0] == "platform" and (len(parts) < 3 or parts[1] not in platform):
            wrong.append(f"{path}: lies in no folder of the platform layer")
            continue
        for name in include.findall(path.read_text()):
            first = name.split("/")[0]
            if first == parts[0] and parts[0] != "platform":
                continue
            if parts[0] == "platform":
                room = parts[1]
                target = name.split("/")
                if first == "resources":
                    if room not in resources:
                        wrong.append(f"{path}: includes {name}; {room}/ is in the Qt Core library, which has no resources")
                    continue
                if target[0] != "platform" or len(target) < 3:
                    wrong.append(f"{path}: includes {name}, outside the platform layer")
                elif target[1] != room and target[1] not in platform[room]:
                    wrong.append(f"{path}: includes {name}; {room}/ may use {', '.join(platform[room]) or 'no other room'}")
            elif not any(name.startswith(allowed + "/") for allowed in top[parts[0]]):
                wrong.append(f"{path}: includes {name}; {parts[0]}/ may use {', '.join(top[parts[0]])}")
if wrong:
    print("\n".join(wrong), file=sys.stderr)
    sys.exit(1)
print("includes go one way")
PY
