#!/usr/bin/env python3
"""Trims the characters under assets/models/ to the clips the game plays, from the original files.

    python3 tools/trim_models.py SOURCE_FOLDER [--root REPO] [--out FOLDER]

SOURCE_FOLDER holds the original .glb files (searched with its subfolders, by file name: the
KayKit pack's characters/ folder, or the pack's root). For every .glb that a scene or template
under scenes/ draws (ModelView "model"), the tool writes assets/models/<name>.glb keeping the
clips of every animation set (assets/anim/<set>.json, model_clips: "clip" and "then") that an
Animator pairs with that model on one object, in any scene or template. Every node, mesh
(hidden props too: the renderer sizes a figure's shadow and detail level by all of its meshes),
the skin with its inverse bind matrices, materials, textures and images stay as they are.

Accessors, buffer views and bytes that no kept clip or mesh uses are dropped and the binary
buffer is packed again. Keys of the same bytes are stored once, every clip's keys lie in one
buffer view, and channels that read the same keys share a sampler: the JSON every load parses is
mostly accessors, views and samplers. The same inputs always give the same bytes.

A designer who adds a clip to an animation set runs the tool again.
Only the standard library: a .glb is a 12-byte header, a JSON chunk and a BIN chunk.
"""
import argparse
import json
import os
import re
import struct
import sys

GLB_MAGIC = 0x46546C67  # "glTF"
CHUNK_JSON = 0x4E4F534A
CHUNK_BIN = 0x004E4942
COMPONENTS = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT2": 4, "MAT3": 9, "MAT4": 16}
COMPONENT_BYTES = {5120: 1, 5121: 1, 5122: 2, 5123: 2, 5125: 4, 5126: 4}


class TrimError(Exception):
    pass


# ---------------------------------------------------------------------------------- .glb files


def read_glb(data, name):
    if len(data) < 20:
        raise TrimError(f"{name}: too short for a .glb file")
    magic, version, length = struct.unpack_from("<III", data, 0)
    if magic != GLB_MAGIC or version != 2:
        raise TrimError(f"{name}: not a glTF 2.0 binary file")
    if length > len(data):
        raise TrimError(f"{name}: header says {length} bytes, the file has {len(data)}")
    doc, binary, at = None, b"", 12
    while at + 8 <= length:
        size, kind = struct.unpack_from("<II", data, at)
        body = data[at + 8 : at + 8 + size]
        if len(body) != size:
            raise TrimError(f"{name}: a chunk reaches past the end of the file")
        if kind == CHUNK_JSON and doc is None:
            try:
                doc = json.loads(body.decode("utf-8"))
            except (UnicodeDecodeError, json.JSONDecodeError) as e:
                raise TrimError(f"{name}: its JSON chunk does not parse ({e})") from None
        elif kind == CHUNK_BIN and not binary:
            binary = bytes(body)
        at += 8 + size
    if doc is None:
        raise TrimError(f"{name}: no JSON chunk")
    return doc, binary


def write_glb(doc, binary):
    text = json.dumps(doc, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    chunks = struct.pack("<II", len(text), CHUNK_JSON) + text
    if binary:
        chunks += struct.pack("<II", len(binary), CHUNK_BIN) + binary
    return struct.pack("<III", GLB_MAGIC, 2, 12 + len(chunks)) + chunks


def trim_glb(data, name, keep_clips, asked_by=""):
    """The .glb `data` with only the clips named in `keep_clips`, and without whatever only the
    other clips used."""
    doc, binary = read_glb(data, name)
    for buf in doc.get("buffers", []):
        if "uri" in buf:
            raise TrimError(f"{name}: a buffer outside the file ({buf['uri']}); only the BIN chunk is packed")
    if len(doc.get("buffers", [])) > 1:
        raise TrimError(f"{name}: more than one buffer")

    clips = [a for a in doc.get("animations", []) if a.get("name") in keep_clips]
    missing = sorted(set(keep_clips) - {a.get("name") for a in clips})
    if missing:
        have = ", ".join(a.get("name", "?") for a in doc.get("animations", []))
        raise TrimError(f"{name}: no clip {', '.join(missing)}{asked_by} (clips: {have})")
    doc["animations"] = clips
    if not clips:
        del doc["animations"]

    # Accessors the meshes and skins read, and those of the kept clips' keys.
    accessors = doc.get("accessors", [])
    views = doc.get("bufferViews", [])
    other_acc = set()
    for m in doc.get("meshes", []):
        for p in m.get("primitives", []):
            other_acc.update(p.get("attributes", {}).values())
            if "indices" in p:
                other_acc.add(p["indices"])
            for target in p.get("targets", []):
                other_acc.update(target.values())
    for s in doc.get("skins", []):
        if "inverseBindMatrices" in s:
            other_acc.add(s["inverseBindMatrices"])
    key_acc = {i for a in clips for s in a.get("samplers", []) for i in (s["input"], s["output"])}
    if any(not 0 <= i < len(accessors) for i in other_acc | key_acc):
        raise TrimError(f"{name}: an accessor index out of range")

    # Keys with the same bytes are one accessor (a scale held at 1 in every clip), all of them
    # in one buffer view: the file's JSON, which every load parses, is mostly accessors and views.
    def key_bytes(i):
        a = accessors[i]
        if a.get("sparse") or "bufferView" not in a or not 0 <= a["bufferView"] < len(views):
            return None
        v = views[a["bufferView"]]
        if v.get("byteStride") or a["type"] not in COMPONENTS or a["componentType"] not in COMPONENT_BYTES:
            return None
        start = v.get("byteOffset", 0) + a.get("byteOffset", 0)
        length = COMPONENTS[a["type"]] * COMPONENT_BYTES[a["componentType"]] * a["count"]
        if a.get("byteOffset", 0) + length > v["byteLength"] or start + length > len(binary):
            raise TrimError(f"{name}: accessor {i} reaches past its buffer view")
        return binary[start : start + length]

    same = {}  # key accessor -> the first one with its bytes and description
    shared_keys = {}  # canonical key accessor -> its bytes
    by_content = {}
    for i in sorted(key_acc - other_acc):
        data = key_bytes(i)
        if data is None:
            other_acc.add(i)  # kept in a view of its own, as the file has it
            continue
        a = accessors[i]
        desc = (data, a["type"], a["componentType"], a["count"], a.get("normalized", False),
                json.dumps(a.get("min")), json.dumps(a.get("max")))
        first = by_content.setdefault(desc, i)
        same[i] = first
        if first == i:
            shared_keys[i] = data
    for i in key_acc & other_acc:
        same[i] = i
    acc_order = sorted(other_acc | set(shared_keys))
    acc_index = {old: new for new, old in enumerate(acc_order)}

    def acc(i):
        return acc_index[same.get(i, i)]

    for m in doc.get("meshes", []):
        for p in m.get("primitives", []):
            p["attributes"] = {k: acc(v) for k, v in p.get("attributes", {}).items()}
            if "indices" in p:
                p["indices"] = acc(p["indices"])
            if "targets" in p:
                p["targets"] = [{k: acc(v) for k, v in t.items()} for t in p["targets"]]
    for s in doc.get("skins", []):
        if "inverseBindMatrices" in s:
            s["inverseBindMatrices"] = acc(s["inverseBindMatrices"])
    for a in clips:
        for s in a.get("samplers", []):
            s["input"], s["output"] = acc(s["input"]), acc(s["output"])
            if s.get("interpolation") == "LINEAR":
                del s["interpolation"]  # what a sampler without one does
        # Channels that read the same keys the same way share one sampler.
        samplers, index_of, ours = a.get("samplers", []), {}, []
        remap = []
        for s in samplers:
            key = json.dumps(s, sort_keys=True)
            if key not in index_of:
                index_of[key] = len(ours)
                ours.append(s)
            remap.append(index_of[key])
        for c in a.get("channels", []):
            if not 0 <= c.get("sampler", -1) < len(samplers):
                raise TrimError(f"{name}: clip {a.get('name')}: a channel's sampler out of range")
            c["sampler"] = remap[c["sampler"]]
        a["samplers"] = ours
    doc["accessors"] = [dict(accessors[i]) for i in acc_order]

    # Buffer views the meshes, skins and images read, packed again in their old order; then the
    # one view of every clip's keys.
    used_views = set()
    for i in other_acc:
        a = accessors[i]
        if "bufferView" in a:
            used_views.add(a["bufferView"])
        sparse = a.get("sparse")
        if sparse:
            used_views.update((sparse["indices"]["bufferView"], sparse["values"]["bufferView"]))
    for img in doc.get("images", []):
        if "bufferView" in img:
            used_views.add(img["bufferView"])
    if any(not 0 <= i < len(views) for i in used_views):
        raise TrimError(f"{name}: a buffer view index out of range")
    view_order = sorted(used_views)
    view_index = {old: new for new, old in enumerate(view_order)}
    packed = bytearray()
    new_views = []
    for old in view_order:
        v = dict(views[old])
        start, length = v.get("byteOffset", 0), v["byteLength"]
        if start + length > len(binary):
            raise TrimError(f"{name}: buffer view {old} reaches past the BIN chunk")
        packed += b"\0" * (-len(packed) % 4)  # every component type stays aligned
        v["byteOffset"] = len(packed)
        packed += binary[start : start + length]
        new_views.append(v)
    for old, a in zip(acc_order, doc["accessors"]):
        if old in shared_keys:
            continue
        if "bufferView" in a:
            a["bufferView"] = view_index[a["bufferView"]]
        sparse = a.get("sparse")
        if sparse:
            for part in ("indices", "values"):
                sparse[part]["bufferView"] = view_index[sparse[part]["bufferView"]]
    if shared_keys:
        packed += b"\0" * (-len(packed) % 4)
        keys_start = len(packed)
        for old, a in zip(acc_order, doc["accessors"]):
            if old in shared_keys:
                packed += b"\0" * (-len(packed) % 4)
                a["bufferView"] = len(new_views)
                a["byteOffset"] = len(packed) - keys_start
                packed += shared_keys[old]
        new_views.append({"buffer": 0, "byteOffset": keys_start, "byteLength": len(packed) - keys_start})
    doc["bufferViews"] = new_views
    for img in doc.get("images", []):
        if "bufferView" in img:
            img["bufferView"] = view_index[img["bufferView"]]
    if doc.get("buffers"):
        doc["buffers"][0]["byteLength"] = len(packed)
    return write_glb(doc, bytes(packed))


# ------------------------------------------------------------------------------ the game's data

PARAM = re.compile(r"\$\{(\w+)\}")


def substitute(value, params):
    """A template's JSON with ${name} replaced by its parameter (a whole-string one keeps its type)."""
    if isinstance(value, str):
        whole = PARAM.fullmatch(value)
        if whole and whole.group(1) in params:
            return params[whole.group(1)]
        return PARAM.sub(lambda m: str(params[m.group(1)]) if m.group(1) in params else m.group(0), value)
    if isinstance(value, list):
        return [substitute(v, params) for v in value]
    if isinstance(value, dict):
        return {k: substitute(v, params) for k, v in value.items()}
    return value


def load_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, json.JSONDecodeError) as e:
        raise TrimError(f"{path}: {e}") from None


class Uses:
    """Every ModelView that draws a model, and the animation set beside it."""

    def __init__(self, root):
        self.root = root
        self.templates = {}
        folder = os.path.join(root, "scenes", "templates")
        for f in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            if f.endswith(".json"):
                t = load_json(os.path.join(folder, f))
                self.templates[t.get("name", f[:-5])] = t
        self.views = []  # (model, set name or None, where)

    def scan_scenes(self):
        folder = os.path.join(self.root, "scenes")
        for f in sorted(os.listdir(folder)):
            if f.endswith(".json") and f not in ("index.json", "schema.json"):
                doc = load_json(os.path.join(folder, f))
                self.walk_objects(doc.get("objects", []), f"scenes/{f}", 0)
        # Templates on their own, as the game spawns them: parameters at their defaults.
        for name, t in self.templates.items():
            self.expand(name, {}, f"scenes/templates/{name}.json", 0)

    def expand(self, name, given, where, depth):
        t = self.templates.get(name)
        if t is None:
            raise TrimError(f"{where}: no template {name}")
        if depth > 16:
            raise TrimError(f"{where}: templates instance each other without end ({name})")
        params = {k: p["default"] for k, p in t.get("params", {}).items() if isinstance(p, dict) and "default" in p}
        params.update(given)
        body = substitute({k: v for k, v in t.items() if k != "params"}, params)
        where = f"{where} > {name}"
        if "objects" in body:
            self.walk_objects(body["objects"], where, depth + 1)
        else:
            self.walk_object(body, where, depth + 1)

    def walk_objects(self, objects, where, depth):
        for o in objects if isinstance(objects, list) else []:
            self.walk_object(o, where, depth)

    def walk_object(self, o, where, depth):
        if not isinstance(o, dict):
            return
        here = f"{where}/{o.get('name', o.get('instance', '?'))}"
        if "instance" in o:
            self.expand(o["instance"], o.get("params", {}), where, depth)
        comps = [c for c in o.get("components", []) if isinstance(c, dict)]
        anim = next((c for c in comps if c.get("type") == "Animator"), None)
        anim_set = None
        if anim:
            anim_set = anim.get("set", anim.get("animation_set")) or None
            if anim_set is not None and (not isinstance(anim_set, str) or "${" in anim_set):
                anim_set = None  # left to the instances that give it
        for c in comps:
            model = c.get("model") if c.get("type") == "ModelView" else None
            if isinstance(model, str) and model and "${" not in model:
                self.views.append((model, anim_set, here))
        self.walk_objects(o.get("children", []), here, depth)

    def clips_of_set(self, name, where):
        path = os.path.join(self.root, "assets", "anim", name + ".json")
        if not os.path.isfile(path):
            raise TrimError(f"{where}: no animation set {path}")
        out = set()
        for key, ref in load_json(path).get("model_clips", {}).items():
            refs = [ref] if isinstance(ref, str) else [ref.get("clip", ""), ref.get("then", "")]
            out.update(r for r in refs if isinstance(r, str) and r)
        return out

    def plan(self):
        """For each .glb drawn: the clips to keep and the views that draw it."""
        out = {}
        for model, anim_set, where in self.views:
            if not model.endswith(".glb"):
                continue
            entry = out.setdefault(model, {"clips": set(), "sets": set(), "where": []})
            if anim_set:
                entry["clips"] |= self.clips_of_set(anim_set, where)
                entry["sets"].add(anim_set)
            entry["where"].append(where)
        return out


def find_source(folder, file_name):
    found = []
    for dirpath, _, files in os.walk(folder):
        if file_name in files:
            found.append(os.path.join(dirpath, file_name))
    if not found:
        raise TrimError(f"{folder}: no {file_name} in it or its subfolders")
    if len(found) > 1:
        raise TrimError(f"{folder}: {file_name} more than once ({', '.join(sorted(found))})")
    return found[0]


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description="Trim the game's .glb characters to the clips its scenes use.")
    ap.add_argument("source", help="folder with the original .glb files (searched with its subfolders)")
    ap.add_argument("--root", default=os.path.dirname(here), help="the game's folder (scenes/, assets/)")
    ap.add_argument("--out", help="where the trimmed files go (default: ROOT/assets/models)")
    a = ap.parse_args(argv)
    out_dir = a.out or os.path.join(a.root, "assets", "models")
    try:
        if not os.path.isdir(a.source):
            raise TrimError(f"{a.source}: not a folder")
        uses = Uses(a.root)
        uses.scan_scenes()
        plan = uses.plan()
        if not plan:
            raise TrimError(f"{a.root}/scenes: no scene draws a .glb model")
        results = []
        for model in sorted(plan):
            p = plan[model]
            src = find_source(a.source, os.path.basename(model))
            with open(src, "rb") as f:
                original = f.read()
            asked_by = f", which animation sets {', '.join(sorted(p['sets']))} show on {model}"
            trimmed = trim_glb(original, src, p["clips"], asked_by)
            results.append((model, src, original, trimmed, p))
        # Written only once every model has trimmed: a failure leaves the shipped files as they were.
        os.makedirs(out_dir, exist_ok=True)
        for model, src, original, trimmed, p in results:
            dest = os.path.join(out_dir, os.path.basename(model))
            with open(dest, "wb") as f:
                f.write(trimmed)
            print(
                f"{model}: {len(p['clips'])} clips ({', '.join(sorted(p['clips']))}), "
                f"{len(original)} -> {len(trimmed)} bytes, drawn by {len(p['where'])} views"
            )
    except TrimError as e:
        print(f"trim_models: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
