#!/usr/bin/env python3
"""Writes the hostile scenes and scenarios the load limits are measured against.

  tools/hostile_scenes.py OUT_DIR

OUT_DIR gets these, each a scene for `duelhorde --headless --scene-file FILE --frames N` (which
builds the navmesh at load as --validate and --bake build it) or a scenario for `--script`:

  boxes_200_2000.json     a 200 x 200 floor with 2000 small obstacle boxes on a grid (one tile)
  walkable_200_2000.json  the same with walkable boxes (a crate one may stand on, too high to climb)
  boxes_1000_700.json     a 1000 x 1000 floor with 700 obstacle boxes scattered (several tiles)
  boxes_1000_1000.json    the same with 1000 boxes
  packed_1000_700.json    the 700 boxes packed 4.2 apart in one corner (one outline)
  islands_36.json         36 floors of 225 crates each in one tile
  pile_1000.json          1000 dynamic bodies at one point over a floor (within a scene's limit)
  pile_2000.json          2000 of them (past it)
  spawn_20000.scn         a scenario spawning 20000 projectiles at one point before frame 1

Everything is laid out from a fixed seed, so two runs write the same files.
"""

import json
import os
import random
import sys

NAVMESH = {"cell_size": 0.5, "agent_radius": 0.5, "agent_height": 2}


def floor(size):
    return {"name": "Floor", "position": [0, -0.5, 0],
            "components": [{"type": "Collider", "size": [size, 1, size], "walkable": True}]}


def box(i, x, z, size, walkable=False):
    c = {"type": "Collider", "size": [size, 1, size]}
    c["walkable" if walkable else "obstacle"] = True
    return {"name": "Box%d" % i, "position": [round(x, 3), 0.5, round(z, 3)], "components": [c]}


def grid(n, extent):
    """n points on a square grid filling [-extent/2, extent/2] in x and z."""
    side = 1
    while side * side < n:
        side += 1
    step = extent / side
    return [(-extent / 2 + step * (0.5 + i % side), -extent / 2 + step * (0.5 + i // side)) for i in range(n)]


def scattered(n, extent, rng):
    return [(rng.uniform(-extent / 2, extent / 2), rng.uniform(-extent / 2, extent / 2)) for _ in range(n)]


def scene(objects, navmesh=True):
    s = {"settings": {"navmesh": NAVMESH} if navmesh else {}, "objects": objects}
    return json.dumps(s) + "\n"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    rng = random.Random(17)
    files = {}
    files["boxes_200_2000.json"] = scene([floor(200)] + [box(i, x, z, 1.5) for i, (x, z) in
                                                           enumerate(grid(2000, 190))])
    files["walkable_200_2000.json"] = scene([floor(200)] + [box(i, x, z, 1.5, walkable=True) for i, (x, z) in
                                                             enumerate(grid(2000, 190))])
    for n in (700, 1000):
        files["boxes_1000_%d.json" % n] = scene([floor(1000)] + [box(i, x, z, 2) for i, (x, z) in
                                                                  enumerate(scattered(n, 990, rng))])
    # The same 700 crates packed into one corner of the floor, as tightly as the 2000 above.
    packed = [box(i, -400 + x, -400 + z, 1.5) for i, (x, z) in enumerate(grid(700, 190 / 45 * 27))]
    files["packed_1000_700.json"] = scene([floor(1000)] + packed)
    # 36 separate floors in one tile, each packed with 225 crates: no outline past the limit
    # alone, but all of them together far past what a tile may cost.
    islands = []
    for k in range(36):
        cx, cz = -225 + 90 * (k % 6), -225 + 90 * (k // 6)
        islands.append({"name": "Floor%d" % k, "position": [cx, -0.5, cz],
                        "components": [{"type": "Collider", "size": [73, 1, 73], "walkable": True}]})
        islands += [box(1000 * k + i, cx + x, cz + z, 1.5) for i, (x, z) in enumerate(grid(225, 63.3))]
    files["islands_36.json"] = scene(islands)
    for n in (1000, 2000):
        pile = [{"name": "Ball%d" % i, "position": [0, 2, 0],
                 "components": [{"type": "Collider", "shape": "sphere", "radius": 0.5},
                                {"type": "RigidBody", "mass": 1}]} for i in range(n)]
        files["pile_%d.json" % n] = scene([floor(40)] + pile, navmesh=False)
    lines = ["# 20000 projectiles at one point, all before frame 1"]
    lines += ["at 1 spawn vfx_Projectile_Orb14_Blue 0 1 0"] * 20000
    files["spawn_20000.scn"] = "\n".join(lines) + "\n"
    for name, text in files.items():
        with open(os.path.join(out, name), "w") as f:
            f.write(text)
        print("%s: %d bytes" % (os.path.join(out, name), len(text)))


if __name__ == "__main__":
    main()
