#!/usr/bin/env python3
"""Plays the same inputs in the desktop build and the WebAssembly build (under Node) and
compares their state hashes: every stored recording (tests/recordings/*.rec), and a demo of the
horde level and of a duel recorded by the desktop build. Where a hash differs, the --dump of
both runs is compared and the first field that differs is named (shared state in registry
order, then the objects).

Usage: compare_hashes.py NATIVE_DUELHORDE WEB_BUILD_DIR   (run from the project folder)
Exit status 0 when every hash matches, 1 when one differs.
"""
import json
import pathlib
import subprocess
import sys
import tempfile


def run(cmd):
    out = subprocess.run(cmd, capture_output=True, text=True, timeout=600)
    for line in out.stdout.splitlines():
        if line.startswith("STATE_HASH "):
            return line.split()[1], out.returncode
    return None, out.returncode


def first_difference(a, b, where=""):
    if type(a) is not type(b):
        return f"{where}: {a!r} vs {b!r}"
    if isinstance(a, dict):
        for k in a:
            if k not in b:
                return f"{where}.{k}: only in the desktop run"
            d = first_difference(a[k], b[k], f"{where}.{k}" if where else k)
            if d:
                return d
        return None
    if isinstance(a, list):
        for i, (x, y) in enumerate(zip(a, b)):
            d = first_difference(x, y, f"{where}[{i}]")
            if d:
                return d
        return None if len(a) == len(b) else f"{where}: {len(a)} vs {len(b)} entries"
    return None if a == b else f"{where}: {a!r} (desktop) vs {b!r} (WebAssembly)"


def main():
    native = str(pathlib.Path(sys.argv[1]).resolve())
    web = pathlib.Path(sys.argv[2]).resolve()
    node = ["node", "--no-experimental-fetch", str(web / "node" / "duelhorde.js")]
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="dh-hash-"))
    recordings = sorted(pathlib.Path("tests/recordings").glob("*.rec"))
    for name, scene in (("demo_horde", 2), ("demo_duel", 4)):
        rec = tmp / f"{name}.rec"
        subprocess.run([native, "--headless", "--demo", "--scene", str(scene), "--record", str(rec)],
                       capture_output=True, timeout=600)
        if rec.exists():
            recordings.append(rec)
    differ = 0
    for rec in recordings:
        dn, dw = tmp / f"{rec.stem}.native.json", tmp / f"{rec.stem}.web.json"
        h_native, s_native = run([native, "--headless", "--replay", str(rec), "--dump", str(dn)])
        h_web, s_web = run(node + ["--headless", "--replay", str(rec), "--dump", str(dw)])
        same = h_native is not None and h_native == h_web and s_native == s_web
        print(f"{'same' if same else 'DIFFERS'}  {rec.name}: desktop {h_native} (exit {s_native}), "
              f"WebAssembly {h_web} (exit {s_web})")
        if not same:
            differ += 1
            try:
                a, b = json.loads(dn.read_text()), json.loads(dw.read_text())
                a.pop("log", None), b.pop("log", None)
                print("    first difference: " + (first_difference(a, b) or "none in the dumps"))
            except (OSError, ValueError) as e:
                print(f"    no dumps to compare: {e}")
    print(f"{len(recordings) - differ} of {len(recordings)} runs end in the same state hash")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
