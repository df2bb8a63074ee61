#!/usr/bin/env python3
"""Finds a winning run of the horde level (scene 2) and writes it as tests/scenarios/horde_win.scn.

The run is played by the real game, headless: this script grows a scenario a tenth of a second
at a time, runs it from the start with --frames and --dump, reads where the survivor and the
zombies are, and decides the next stick position and whether to shoot. A level designer who
moves things in scenes/horde.json runs it again (about a minute and a half) to get a fresh
winning scenario, or learns from its last lines where the level became unfair.

    python3 tools/horde_route.py [build/duelhorde]

The player it plays: step into the target lane and shoot the six targets on the sliding floor,
then walk the waypoints below; line up with and shoot the nearest live zombie ahead while there
are bullets, step aside from one that comes close, never walk into a box, and let go of the
stick once after bumping into something (a blocked way opens again only on release).
"""

import json
import math
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAME = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "duelhorde")
OUT = os.path.join(ROOT, "tests", "scenarios", "horde_win.scn")

STEP = 6  # frames between decisions (1/10 s at 60 frames a second)
LAST_FRAME = 5400
# Where the survivor heads after the targets (x, z in world units), one axis at a time: out of
# the lane, up the left of the road, then up its middle to the goal.
WAYPOINTS = [(-14, -12), (-14, 86), (-3, 86), (-3, 150), (1.5, 150), (1.5, 280)]
# Solid boxes the survivor must not walk into (x0, x1, z0, z1): crates, pillars, saws, spikes.
BOXES = [(7.5, 10.5, 70.5, 73.5), (-6, -4, 61, 63), (-20.5, -17.5, 58.5, 61.5), (5, 7, 117, 119),
         (-10.5, -7.5, 126.5, 129.5), (2.7, 5.3, 168.7, 171.3), (-7.3, -4.7, 194.7, 197.3),
         (12, 15, 208.5, 211.5), (-9.5, -0.5, 234.25, 235.75), (22.5, 25.5, 93.5, 96.5)]


SHOTS = range(380, 1100, 20)  # frames of the opening's shots, a third of a second apart


def opening():
    """Into the target lane, and a shot every third of a second while the targets come in range."""
    lines = ["at 5 stick -5 0", "at 167 stick 0 0"]
    for g in SHOTS:
        lines += [f"at {g} press shoot", f"at {g + 1} release shoot"]
    return lines, SHOTS[-1] + 10


def run(lines, frames, tmp):
    scn, dump = os.path.join(tmp, "route.scn"), os.path.join(tmp, "route.json")
    # A last line keeps the run going to `frames`: a scenario ends after its last command.
    with open(scn, "w") as f:
        f.write("\n".join(lines + [f"at {frames - 1} expect controlador.balas > -1000"]) + "\n")
    subprocess.run([GAME, "--headless", "--scene", "2", "--script", scn, "--frames", str(frames), "--dump", dump],
                   capture_output=True, cwd=ROOT, check=False)
    with open(dump) as f:
        return json.load(f)


def zombies(d):
    st = d["state"]
    out = []
    for o in d["objects"]:
        if o["name"] != "Zombie":
            continue
        slot = [c for c in o["components"] if c[:1] == "Z" and c[1:].isdigit()]
        fallen = st["Z%s.perdio" % slot[0][1:]] if slot else st["Zombie.vida"] <= 0
        out.append((o["position"], fallen))
    return out


def blocked(px, pz, h, v):
    nx = px + (2.2 if h > 0 else -2.2 if h < 0 else 0)
    nz = pz + (2.2 if v > 0 else -2.2 if v < 0 else 0)
    return any(x0 - 0.6 < nx < x1 + 0.6 and z0 - 0.6 < nz < z1 + 0.6 for x0, x1, z0, z1 in BOXES)


def decide(d, wi, cur):
    """The stick for the next STEP frames, whether a zombie is lined up, and the next waypoint."""
    st = d["state"]
    p = [o for o in d["objects"] if o["path"] == "player"][0]["position"]
    px, pz = p[0], p[2]
    while wi < len(WAYPOINTS):
        wx, wz = WAYPOINTS[wi]
        reached = abs(wx - px) < 0.3 and abs(wz - pz) < 0.6
        passed = wi >= 1 and abs(wx - px) < 0.3 and pz > wz + 1 and wz > WAYPOINTS[wi - 1][1]
        if not (reached or passed):
            break
        wi += 1
    wx, wz = WAYPOINTS[min(wi, len(WAYPOINTS) - 1)]
    want = (5 if wx > px else -5, 0) if abs(wx - px) >= 0.3 else (0, 5 if wz > pz else -5)

    zs = zombies(d)
    threat = None  # the nearest zombie within 11 units: (distance, dx, dz)
    target = None  # the nearest live zombie 8 to 30 units ahead: (dx, dz)
    for z, fallen in zs:
        dx, dz = z[0] - px, z[2] - pz
        dist = math.hypot(dx, dz)
        if dist < 11 and (threat is None or dist < threat[0]):
            threat = (dist, dx, dz)
        if not fallen and 8 < dz < 30 and abs(dx) < 8 and (target is None or dz < target[1]):
            target = (dx, dz)
    lined = False
    if target and st["controlador.balas"] > 0 and not (threat and threat[0] < 8):
        dx, _ = target
        want = (0, 0) if abs(dx) < 0.35 else (5 if dx > 0 else -5, 0)
        lined = abs(dx) < 0.5
    elif threat:
        _, dx, dz = threat
        lo, hi = (-22.3, 14.5) if pz < 158 else (-12.5, 14.5)
        if pz < 124:
            hi = 31
        if dz > -1.0 and abs(dx) < 3.5:
            side = -5 if dx > 0 else 5
            if side > 0 and px > hi - 2:
                side = -5
            if side < 0 and px < lo + 2:
                side = 5
            want = (side, 0)
        elif dz > -1.0:
            want = (0, 5) if dz < 3 else want
        else:
            want = (0, 5)
    if blocked(px, pz, *want):
        if want[1] != 0:
            want = (5, 0) if not blocked(px, pz, 5, 0) and px < 12 else (-5, 0)
        else:
            want = (0, 5) if not blocked(px, pz, 0, 5) else (0, -5)
    if st["playercollision.colision"] != 0 and cur not in (None, (0, 0)):
        want = (0, 0)
    return want, lined, wi, (px, pz)


def main():
    lines, frame = opening()
    wi, cur, last_shot = 0, None, -100
    won_at = None
    with tempfile.TemporaryDirectory() as tmp:
        while frame < LAST_FRAME:
            d = run(lines, frame, tmp)
            st = d["state"]
            if d["scene"] != 2 or st["controlador.perdio"]:
                break
            if st["controlador.gano"] and won_at is None:
                won_at = frame
            want, lined, wi, (px, pz) = decide(d, wi, cur)
            if want != cur:
                lines.append(f"at {frame} stick {want[0]} {want[1]}")
                cur = want
            if lined and st["controlador.balas"] > 0 and frame - last_shot >= 6:
                lines += [f"at {frame} press shoot", f"at {frame + 1} release shoot"]
                last_shot = frame
            if frame % 300 < STEP:
                print(f"frame {frame}: survivor at x {px:.1f} z {pz:.1f}, bullets {st['controlador.balas']}", flush=True)
            frame += STEP
        d = run(lines, frame + 80, tmp)
    st = d["state"]
    if d["scene"] != 4 or st["controlador.perdio"] or won_at is None:
        print(f"no win: scene {d['scene']}, lost {st['controlador.perdio']}, last frame {frame}")
        return 1
    checks = {
        SHOTS[-1] + 10: ["expect controlador.contador == 6", 'expect label HUD/Dianas == "Zombies 6/6"',
                         'expect label LineaRoja/Cuenta == "Zombies 6/6"',
                         f'expect label HUD/Balas == "Bullet: {100 - len(SHOTS)}"', "expect controlador.perdio == false"],
        won_at: ["expect controlador.gano == true", "expect controlador.perdio == false"],
        won_at + 70: ["expect scene == 4"],
    }
    timed = [(int(l.split()[1]), 0, l) for l in lines]
    timed += [(f, 1, f"at {f} {c}") for f, cs in checks.items() for c in cs]
    header = [
        "# args: --scene 2",
        "# A whole won level, by stick and shoot button only. The survivor steps left into the target",
        "# lane and shoots the six targets on the sliding floor as they come (Zombies 6/6), takes the",
        "# dark-orange weapon, goes up the left of the road and then its middle, weaving",
        "# round the obstacles, shooting the zombies that line up ahead and stepping round those that",
        "# come close, and touches the goal; a second later the level-2 intro (scene 4) opens.",
        "# The stick lines were found by tools/horde_route.py, which drives a headless run and decides",
        "# every tenth of a second from the dump; run it again when the level changes.",
    ]
    with open(OUT, "w") as f:
        f.write("\n".join(header + [l for _, _, l in sorted(timed, key=lambda t: (t[0], t[1]))]) + "\n")
    print(f"won at frame {won_at}; wrote {os.path.relpath(OUT, ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
