#!/usr/bin/env python3
"""Checks that includes run one way through the source tree and fails naming each one that
does not.

Game folders include only platform/ and state/ headers (and the standard library, and GLM for
math); platform/ includes only itself; inside the engine a subsystem includes only the
subsystems below it, in the order of ENGINE_ORDER, and the runtime on top includes any of them.

Usage: check_layers.py [SOURCE_ROOT]   (default: the folder above this script)
"""
import pathlib
import re
import sys

# Lowest first. A folder may include its own headers and those of any folder before it.
ENGINE_ORDER = ["io", "render", "window", "scene", "physics", "navigation", "audio", "controls",
                "ads", "devtools", ""]  # "" is src/engine/ itself: the runtime
GAME_FOLDERS = {"state", "flow", "effects", "duel", "horde", "ads", "stage", "game"}
# Third-party headers a game or platform header may name: math from GLM only.
ALLOWED_SYSTEM_IN_GAME = re.compile(r"^glm/")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def std_header(name):
    # The C and C++ standard library and POSIX: no folder and no extension, or <sys/...>.
    return "/" not in name and "." not in name or name.startswith("sys/") or name in (
        "unistd.h", "fcntl.h", "errno.h", "signal.h", "dirent.h", "spawn.h", "poll.h")


def check(root):
    src = root / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = path.relative_to(src)
        top = rel.parts[0]
        sub = rel.parts[1] if top == "engine" and len(rel.parts) > 2 else ""
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            where = f"src/{rel}:{number}: "
            if top in GAME_FOLDERS or top == "platform":
                if kind == '"':
                    folder = name.split("/")[0]
                    allowed = {"platform"} if top == "platform" else {"platform", "state"}
                    if folder not in allowed and not (top != "platform" and folder in GAME_FOLDERS):
                        faults.append(where + f"{top}/ may not include \"{name}\"")
                elif not std_header(name) and not ALLOWED_SYSTEM_IN_GAME.match(name):
                    faults.append(where + f"{top}/ may not name the third-party header <{name}>")
            elif top == "engine" and kind == '"' and name.startswith("engine/"):
                parts = name.split("/")
                target = parts[1] if len(parts) > 2 else ""
                if target not in ENGINE_ORDER:
                    faults.append(where + f"engine/{target}/ is not in the subsystem order")
                elif ENGINE_ORDER.index(target) > ENGINE_ORDER.index(sub):
                    faults.append(where + f"engine/{sub or '(runtime)'} includes the higher "
                                  f"engine/{target or '(runtime)'}: \"{name}\"")
    return faults


def main():
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    faults = check(root)
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) break the layer rule")
        return 1
    print("includes run one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
