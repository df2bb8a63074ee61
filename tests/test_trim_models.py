#!/usr/bin/env python3
"""tools/trim_models.py on a small .glb made here and a small game folder: what it keeps is
byte for byte what the original held, the clips it drops are gone from the buffer too, and the
clips to keep come from the scenes, templates and animation sets."""
import contextlib
import io
import json
import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import trim_models  # noqa: E402

FLOAT, USHORT, UBYTE = 5126, 5123, 5121


def tiny_glb():
    """A skinned body and a rigid sword on one bone, and two clips, each accessor in a view of its
    own. Dance holds both nodes' scale at 1 through keys of the same bytes in two accessors."""
    blobs, views, accessors = [], [], []

    def add(data, ctype, kind, count, **extra):
        views.append({"buffer": 0, "byteOffset": sum(len(b) for b in blobs), "byteLength": len(data)})
        blobs.append(data + b"\0" * (-len(data) % 4))
        accessors.append(dict({"bufferView": len(views) - 1, "componentType": ctype, "count": count, "type": kind}, **extra))
        return len(accessors) - 1

    def floats(*v):
        return struct.pack(f"<{len(v)}f", *v)

    tri = floats(0, 0, 0, 1, 0, 0, 0, 1, 0)
    body_pos = add(tri, FLOAT, "VEC3", 3, min=[0, 0, 0], max=[1, 1, 0])
    body_idx = add(struct.pack("<3H", 0, 1, 2), USHORT, "SCALAR", 3)
    body_jts = add(bytes(12), UBYTE, "VEC4", 3)
    body_wts = add(floats(*([1, 0, 0, 0] * 3)), FLOAT, "VEC4", 3)
    sword_pos = add(floats(0, 2, 0, 1, 2, 0, 0, 3, 0), FLOAT, "VEC3", 3)
    ibm = add(floats(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1), FLOAT, "MAT4", 1)
    walk_t = add(floats(0, 1), FLOAT, "SCALAR", 2, min=[0], max=[1])
    walk_v = add(floats(0, 0, 0, 1, 0.5, 0, 0, 0.8660254), FLOAT, "VEC4", 2)
    dance_t = add(floats(0, 0.5, 2), FLOAT, "SCALAR", 3, min=[0], max=[2])
    dance_v = add(floats(0, 0, 0, 0, 1, 0, 0, 2, 0), FLOAT, "VEC3", 3)
    dance_s = add(floats(*([1] * 9)), FLOAT, "VEC3", 3)
    dance_s2 = add(floats(*([1] * 9)), FLOAT, "VEC3", 3)
    png = b"\x89PNG\r\n\x1a\n" + b"picture"
    views.append({"buffer": 0, "byteOffset": sum(len(b) for b in blobs), "byteLength": len(png)})
    blobs.append(png + b"\0" * (-len(png) % 4))
    binary = b"".join(blobs)
    doc = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [
            {"name": "Root", "children": [1, 2, 3]},
            {"name": "bone", "translation": [0, 1, 0]},
            {"name": "Body", "mesh": 0, "skin": 0},
            {"name": "Sword", "mesh": 1},
        ],
        "meshes": [
            {"name": "Body", "primitives": [{"attributes": {"POSITION": body_pos, "JOINTS_0": body_jts,
                                                            "WEIGHTS_0": body_wts}, "indices": body_idx, "material": 0}]},
            {"name": "Sword", "primitives": [{"attributes": {"POSITION": sword_pos}, "material": 0}]},
        ],
        "skins": [{"joints": [1], "inverseBindMatrices": ibm}],
        "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
        "textures": [{"source": 0}],
        "images": [{"bufferView": len(views) - 1, "mimeType": "image/png"}],
        "animations": [
            {"name": "Walk", "channels": [{"sampler": 0, "target": {"node": 1, "path": "rotation"}}],
             "samplers": [{"input": walk_t, "output": walk_v}]},
            {"name": "Dance",
             "channels": [{"sampler": 0, "target": {"node": 1, "path": "translation"}},
                          {"sampler": 1, "target": {"node": 1, "path": "scale"}},
                          {"sampler": 2, "target": {"node": 0, "path": "scale"}}],
             "samplers": [{"input": dance_t, "output": dance_v, "interpolation": "LINEAR"},
                          {"input": dance_t, "output": dance_s, "interpolation": "LINEAR"},
                          {"input": dance_t, "output": dance_s2}]},
        ],
        "accessors": accessors,
        "bufferViews": views,
        "buffers": [{"byteLength": len(binary)}],
    }
    return trim_models.write_glb(doc, binary), doc, binary


def bytes_of(doc, binary, accessor):
    a = doc["accessors"][accessor]
    v = doc["bufferViews"][a["bufferView"]]
    size = trim_models.COMPONENTS[a["type"]] * trim_models.COMPONENT_BYTES[a["componentType"]] * a["count"]
    start = v.get("byteOffset", 0) + a.get("byteOffset", 0)
    assert a.get("byteOffset", 0) + size <= v["byteLength"]
    return binary[start : start + size]


class TrimGlb(unittest.TestCase):
    def test_keeps_the_named_clips_and_every_mesh_byte_for_byte_and_packs_the_rest_away(self):
        data, before, bin_before = tiny_glb()
        out = trim_models.trim_glb(data, "tiny.glb", {"Dance"})
        doc, binary = trim_models.read_glb(out, "trimmed")
        self.assertEqual([a["name"] for a in doc["animations"]], ["Dance"])
        self.assertEqual(doc["nodes"], before["nodes"])
        self.assertEqual(doc["skins"][0]["joints"], [1])
        # Body (4), the sword, the inverse bind matrices and Dance's times, moves and one scale:
        # Walk's are gone, and the two scales held at 1 are one accessor.
        self.assertEqual(len(doc["accessors"]), 9)
        # The meshes', the skin's and the image's as they were; every clip's keys in one.
        self.assertEqual(len(doc["bufferViews"]), 8)
        # Each channel reads the keys it read before; the scale channels share one sampler now,
        # linear as a sampler without interpolation is.
        dance, old_dance = doc["animations"][0], before["animations"][1]
        self.assertEqual([c["target"] for c in dance["channels"]], [c["target"] for c in old_dance["channels"]])
        self.assertEqual(len(dance["samplers"]), 2)
        self.assertEqual(dance["channels"][1]["sampler"], dance["channels"][2]["sampler"])
        for c, old_c in zip(dance["channels"], old_dance["channels"]):
            s, old = dance["samplers"][c["sampler"]], old_dance["samplers"][old_c["sampler"]]
            self.assertNotIn("interpolation", s)
            for key in ("input", "output"):
                self.assertEqual(bytes_of(doc, binary, s[key]), bytes_of(before, bin_before, old[key]))
                for field in ("type", "componentType", "count", "min", "max"):
                    self.assertEqual(doc["accessors"][s[key]].get(field), before["accessors"][old[key]].get(field))
        self.assertEqual(doc["accessors"][dance["samplers"][0]["input"]]["max"], [2])
        ibm = doc["skins"][0]["inverseBindMatrices"]
        self.assertEqual(bytes_of(doc, binary, ibm), bytes_of(before, bin_before, before["skins"][0]["inverseBindMatrices"]))
        for mesh, old_mesh in zip(doc["meshes"], before["meshes"]):
            prim, old_prim = mesh["primitives"][0], old_mesh["primitives"][0]
            self.assertEqual(prim.keys(), old_prim.keys())
            for key, acc in prim["attributes"].items():
                old_acc = old_prim["attributes"][key]
                self.assertEqual(bytes_of(doc, binary, acc), bytes_of(before, bin_before, old_acc), key)
                self.assertEqual(doc["accessors"][acc]["count"], before["accessors"][old_acc]["count"])
        img = doc["bufferViews"][doc["images"][0]["bufferView"]]
        self.assertTrue(binary[img["byteOffset"] :].startswith(b"\x89PNG"))
        for v in doc["bufferViews"]:
            self.assertEqual(v["byteOffset"] % 4, 0)
        for a in doc["accessors"]:
            self.assertEqual(a.get("byteOffset", 0) % 4, 0)
        self.assertIn(len(binary) - doc["buffers"][0]["byteLength"], range(4))  # the chunk pads to 4
        self.assertLess(len(binary), len(bin_before))
        # The same inputs, the same bytes.
        self.assertEqual(out, trim_models.trim_glb(data, "tiny.glb", {"Dance"}))
        # No clip kept: no animations at all, the figure still whole.
        doc, binary = trim_models.read_glb(trim_models.trim_glb(data, "tiny.glb", set()), "still")
        self.assertNotIn("animations", doc)
        self.assertEqual(len(doc["accessors"]), 6)
        self.assertEqual(len(doc["bufferViews"]), 7)

    def test_a_missing_clip_and_a_broken_file_are_named(self):
        data, _, _ = tiny_glb()
        cases = [
            (data, {"Dance", "Jig"}, "no clip Jig (clips: Walk, Dance)"),
            (data[:40], set(), "tiny.glb"),
            (b"PNG not a model at all", set(), "not a glTF 2.0 binary file"),
        ]
        for blob, clips, says in cases:
            with self.subTest(says=says):
                with self.assertRaises(trim_models.TrimError) as e:
                    trim_models.trim_glb(blob, "tiny.glb", clips)
                self.assertIn(says, str(e.exception))


def write(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(value, f)


class WhatTheScenesUse(unittest.TestCase):
    def game(self, root):
        """A figure drawn by a template with parameters, and another model with and without a set."""
        write(os.path.join(root, "assets/anim/walker.json"), {"model_clips": {"walk": "Walk", "trip": {"clip": "Walk", "then": "Dance"}}})
        write(os.path.join(root, "assets/anim/idler.json"), {"model_clips": {"idle": {"clip": "Idle"}}})
        write(os.path.join(root, "scenes/templates/Figure.json"), {
            "name": "Figure",
            "params": {"model": {"type": "text", "default": "models/tiny.glb"},
                       "set": {"type": "text", "default": "walker"}},
            "objects": [{"name": "F", "components": [
                {"type": "ModelView", "model": "${model}", "hide": "Sword"},
                {"type": "Animator", "set": "${set}"}]}]})
        write(os.path.join(root, "scenes/index.json"), {"scenes": {"0": "a.json"}})
        write(os.path.join(root, "scenes/a.json"), {"objects": [
            {"instance": "Figure", "params": {"model": "models/other.glb", "set": "idler"}},
            {"name": "Other", "components": [{"type": "ModelView", "model": "models/other.glb"}],
             "children": [{"name": "Idle", "components": [
                 {"type": "ModelView", "model": "models/other.glb", "hide": "Sword"},
                 {"type": "Animator", "animation_set": "idler"}]}]},
        ]})

    def test_a_model_keeps_the_clips_of_every_set_shown_on_it_through_instances_and_defaults(self):
        with tempfile.TemporaryDirectory() as root:
            self.game(root)
            uses = trim_models.Uses(root)
            uses.scan_scenes()
            plan = uses.plan()
            # The template on its own (as the game spawns it) draws tiny.glb with the walker set,
            # whose trip clip is followed by Dance.
            self.assertEqual(plan["models/tiny.glb"]["clips"], {"Walk", "Dance"})
            # The instance's parameters put the idler set on other.glb; the child's own too.
            self.assertEqual(plan["models/other.glb"]["clips"], {"Idle"})
            self.assertEqual(len(plan["models/other.glb"]["where"]), 3)

    def test_the_command_writes_the_trimmed_model_and_a_failure_writes_nothing(self):
        with tempfile.TemporaryDirectory() as root:
            self.game(root)
            src, out = os.path.join(root, "pack", "characters"), os.path.join(root, "out")
            os.makedirs(src)
            with open(os.path.join(src, "tiny.glb"), "wb") as f:
                f.write(tiny_glb()[0])
            # other.glb is missing from the pack: nothing is written, and the error names it.
            self.assertEqual(trim_models.main([os.path.dirname(src), "--root", root, "--out", out]), 1)
            self.assertFalse(os.path.exists(os.path.join(out, "tiny.glb")))
            write(os.path.join(root, "scenes/a.json"), {"objects": [{"instance": "Figure"}]})
            self.assertEqual(trim_models.main([os.path.dirname(src), "--root", root, "--out", out]), 0)
            with open(os.path.join(out, "tiny.glb"), "rb") as f:
                doc, _ = trim_models.read_glb(f.read(), "out")
            self.assertEqual(sorted(a["name"] for a in doc["animations"]), ["Dance", "Walk"])
            # A set naming a clip the original lacks is refused, and the shipped file stays.
            write(os.path.join(root, "assets/anim/walker.json"), {"model_clips": {"walk": "Moonwalk"}})
            err = io.StringIO()
            with contextlib.redirect_stderr(err):
                self.assertEqual(trim_models.main([os.path.dirname(src), "--root", root, "--out", out]), 1)
            self.assertIn("no clip Moonwalk, which animation sets walker show on models/tiny.glb", err.getvalue())
            with open(os.path.join(out, "tiny.glb"), "rb") as f:
                doc, _ = trim_models.read_glb(f.read(), "out")
            self.assertEqual(sorted(a["name"] for a in doc["animations"]), ["Dance", "Walk"])


if __name__ == "__main__":
    unittest.main()
