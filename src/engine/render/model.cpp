// glTF models on the CPU. Sections, in order:
//   Model          the lookups by name (clips, parts, nodes)
//   reading        nodes, the base-colour texture, meshes with their skin weights, clips and
//                  bounds, each from tinygltf's parse and checked as it is read
//   files          tinygltf's file callbacks, kept to the model's own folder; parse, load and
//                  the one shared copy of each file
//   posing         rest pose, clip sampling, cross-fades and the joint matrices

#include "engine/render/model.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/io/input_file.h"
#include "engine/render/tiny_gltf_use.h"

namespace dh::engine {

// If several clips share a name, the first wins. The pointer leads into clips, so it lasts only as
// long as the model and that vector stay as they are.
const ModelClip* Model::clip(std::string_view name) const {
  for (const auto& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

// Bit i of hidden hides part i, so a value of 5 hides parts 0 and 2. The result is the union of
// the rest-pose boxes of the parts still shown.
void Model::shown_bounds(uint64_t hidden, Vec3* lo, Vec3* hi) const {
  *lo = bounds_min;
  *hi = bounds_max;
  if (hidden == 0) return;
  // The first shown part replaces the whole-model box instead of growing it; otherwise hiding a
  // part could not shrink the result.
  bool any = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const ModelPart& p = parts[i];
    // Shifting a 64-bit value by 64 or more is undefined, so parts from index 64 on count as
    // shown. Parts without triangles are skipped because compute_bounds gives them no box.
    if ((i < 64 && (hidden >> i & 1)) || p.index_count == 0) continue;
    *lo = any ? glm::min(*lo, p.bounds_min) : p.bounds_min;
    *hi = any ? glm::max(*hi, p.bounds_max) : p.bounds_max;
    any = true;
  }
  // With nothing left to show, the whole model's box is restored, so the caller still gets the
  // model's extent.
  if (!any) {
    *lo = bounds_min;
    *hi = bounds_max;
  }
}

// The index returned is also the part's bit position in the hidden mask of shown_bounds. The first
// match wins, and -1 means no such part.
int Model::part(std::string_view name) const {
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i].name == name) return int(i);
  return -1;
}

namespace {

// Vertices a model may have: our characters carry about 7 000; a file claiming millions is
// either broken or an attempt to make us allocate without bound.
constexpr size_t kMaxVertices = size_t(1) << 20;
constexpr int kMaxTexturePixels = 4096 * 4096;

// Checked access to one parsed file. It refers to the parse without owning it, so it must not
// outlive the tinygltf::Model. Its readers copy values out, and a failed check ends the load with
// a ModelError that names the file.
struct Reader {
  const tinygltf::Model& g;
  std::string file;

  [[noreturn]] void fail(const std::string& what) const { throw ModelError(file + ": " + what); }

  // The bytes of an accessor's elements, every one checked to lie inside its buffer.
  struct View {
    // Points into the buffer held by the parse. It stays null for an accessor with no elements.
    const unsigned char* data = nullptr;
    size_t stride = 0, count = 0;
    int components = 0, component_type = 0;
    bool normalized = false;
  };
  // Follows accessor to buffer view to buffer, checking each index before using it. floats and
  // uints both read through here, so their loops need no bounds checks of their own.
  View view(int index, const std::string& what) const {
    if (index < 0 || size_t(index) >= g.accessors.size())
      fail(what + ": accessor " + std::to_string(index) + " out of range");
    const auto& a = g.accessors[size_t(index)];
    if (a.sparse.isSparse) fail(what + ": sparse accessors are not supported");
    if (a.bufferView < 0 || size_t(a.bufferView) >= g.bufferViews.size()) fail(what + ": buffer view out of range");
    const auto& bv = g.bufferViews[size_t(a.bufferView)];
    if (bv.buffer < 0 || size_t(bv.buffer) >= g.buffers.size()) fail(what + ": buffer out of range");
    const auto& buf = g.buffers[size_t(bv.buffer)].data;
    const int comps = tinygltf::GetNumComponentsInType(uint32_t(a.type));
    const int csize = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
    if (comps <= 0 || csize <= 0) fail(what + ": unknown accessor type");
    const size_t elem = size_t(comps) * size_t(csize);
    // A stride of zero means the elements are packed tightly. Interleaved data sets it: float
    // positions and normals in turn give a stride of 24 for a 12-byte element.
    const size_t stride = bv.byteStride ? bv.byteStride : elem;
    if (stride < elem) fail(what + ": byte stride smaller than an element");
    if (a.count > kMaxVertices * 4) fail(what + ": too many elements");
    View v;
    v.count = a.count;
    v.stride = stride;
    v.components = comps;
    v.component_type = a.componentType;
    v.normalized = a.normalized;
    // Returning here keeps count - 1 below from wrapping round to a huge number.
    if (a.count == 0) return v;
    // All in size_t from values tinygltf keeps as size_t: no sum below can wrap for counts
    // under the limit above and views inside a buffer we hold in memory.
    const size_t start = bv.byteOffset + a.byteOffset;
    // The last element needs its own bytes but not a full stride: three 12-byte elements at stride
    // 32 span 32 * 2 + 12 = 76 bytes.
    const size_t span = stride * (a.count - 1) + elem;
    // The tests run left to right, and each subtraction is reached only once an earlier test has
    // shown that it cannot go below zero.
    if (bv.byteOffset > buf.size() || bv.byteLength > buf.size() - bv.byteOffset || a.byteOffset > bv.byteLength ||
        span > bv.byteLength - a.byteOffset)
      fail(what + ": accessor reaches past its buffer");
    v.data = buf.data() + start;
    return v;
  }

  // Elements as floats (normalized integers scaled to 0..1), `want` components each.
  std::vector<float> floats(int index, int want, const std::string& what) const {
    const View v = view(index, what);
    if (v.components != want) fail(what + ": expected " + std::to_string(want) + " components");
    std::vector<float> out(v.count * size_t(want));
    for (size_t i = 0; i < v.count; ++i) {
      const unsigned char* e = v.data + i * v.stride;
      for (int c = 0; c < want; ++c) {
        float x = 0;
        switch (v.component_type) {
          case TINYGLTF_COMPONENT_TYPE_FLOAT:
            // Copied rather than read through a float pointer, because nothing here checks that
            // the file's offsets are aligned.
            std::memcpy(&x, e + 4 * c, 4);
            break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            // A normalized byte of 255 becomes 1.0 and 51 becomes 0.2; without the flag they stay
            // 255 and 51.
            x = v.normalized ? e[c] / 255.0f : float(e[c]);
            break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t s;
            std::memcpy(&s, e + 2 * c, 2);
            x = v.normalized ? s / 65535.0f : float(s);
            break;
          }
          default:
            fail(what + ": unsupported component type");
        }
        // Later steps compare, sort and average these values. A single NaN would slip through the
        // key time check and spread into poses and bounds.
        if (!std::isfinite(x)) fail(what + ": a value is not a finite number");
        out[i * size_t(want) + size_t(c)] = x;
      }
    }
    return out;
  }

  // Widens unsigned bytes, shorts and ints to 32 bits, for joint numbers and triangle indices.
  // Floats and signed types are refused, and range checks are left to the caller, which knows what
  // the numbers index.
  std::vector<uint32_t> uints(int index, int want, const std::string& what) const {
    const View v = view(index, what);
    if (v.components != want) fail(what + ": expected " + std::to_string(want) + " components");
    std::vector<uint32_t> out(v.count * size_t(want));
    for (size_t i = 0; i < v.count; ++i) {
      const unsigned char* e = v.data + i * v.stride;
      for (int c = 0; c < want; ++c) {
        uint32_t x = 0;
        switch (v.component_type) {
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            x = e[c];
            break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t s;
            std::memcpy(&s, e + 2 * c, 2);
            x = s;
            break;
          }
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
            std::memcpy(&x, e + 4 * c, 4);
            break;
          default:
            fail(what + ": expected unsigned integers");
        }
        out[i * size_t(want) + size_t(c)] = x;
      }
    }
    return out;
  }
};

// Read from the right: scale, then rotate, then translate. node_globals builds the same product
// column by column, so the two must keep the same order.
Mat4 node_matrix(const ModelNode& n) {
  return glm::translate(Mat4(1.0f), n.translation) * glm::mat4_cast(n.rotation) * glm::scale(Mat4(1.0f), n.scale);
}

bool finite(const Mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

// Flattens the scene's node tree into m.nodes with parents ahead of their children, an order
// node_globals depends on. ours maps a glTF node index to its place in m.nodes, or to -1 for a
// node the scene does not reach; the mesh and clip readers translate their node references through
// it.
void read_nodes(const Reader& r, Model& m, std::vector<int>& ours) {
  const auto& g = r.g;
  const size_t n = g.nodes.size();
  std::vector<int> parent(n, -1);
  for (size_t i = 0; i < n; ++i)
    for (int c : g.nodes[i].children) {
      if (c < 0 || size_t(c) >= n) r.fail("node " + std::to_string(i) + ": child out of range");
      // Also catches a child listed twice and a node that is its own child. With one parent at
      // most, a node has a single global transform.
      if (parent[size_t(c)] != -1 || size_t(c) == i) r.fail("node " + std::to_string(c) + ": has two parents");
      parent[size_t(c)] = int(i);
    }
  std::vector<int> roots;
  // A file that names no default scene gets its first one.
  const int scene = g.defaultScene >= 0 ? g.defaultScene : 0;
  if (!g.scenes.empty()) {
    if (size_t(scene) >= g.scenes.size()) r.fail("default scene out of range");
    for (int root : g.scenes[size_t(scene)].nodes) {
      if (root < 0 || size_t(root) >= n) r.fail("scene node out of range");
      // A scene entry that is also another node's child is not started from here, since it would
      // then lose its parent's transform.
      if (parent[size_t(root)] == -1) roots.push_back(root);
    }
  } else {
    for (size_t i = 0; i < n; ++i)
      if (parent[i] == -1) roots.push_back(int(i));
  }
  // Parents first; a node in a loop of parents is reached from no root and is left out.
  ours.assign(n, -1);
  std::vector<std::pair<int, int>> stack;  // glTF node, our parent
  // Pushed in reverse so that they pop in file order: roots 3 and 7 go on as 7, 3 and come off as
  // 3, 7. Children are pushed the same way below.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, -1});
  while (!stack.empty()) {
    auto [gi, p] = stack.back();
    stack.pop_back();
    // A scene may list the same root twice; the second visit is dropped.
    if (ours[size_t(gi)] != -1) continue;
    const auto& gn = g.nodes[size_t(gi)];
    ModelNode node;
    node.name = gn.name;
    node.parent = p;
    if (gn.matrix.size() == 16) {
      Mat4 mat;
      // glTF and glm both store matrices by column, so the 16 values copy straight across.
      for (int k = 0; k < 16; ++k) glm::value_ptr(mat)[k] = float(gn.matrix[size_t(k)]);
      if (!finite(mat)) r.fail("node " + gn.name + ": matrix is not finite");
      node.translation = Vec3(mat[3]);
      // Poses work on separate translation, rotation and scale, so the matrix is split. A column's
      // length is its scale: (0, 2, 0) gives scale 2 and direction (0, 1, 0).
      node.scale = Vec3(glm::length(Vec3(mat[0])), glm::length(Vec3(mat[1])), glm::length(Vec3(mat[2])));
      // A zero scale leaves no direction to recover, so the rotation stays at its default rather
      // than being divided by zero.
      if (node.scale.x > 0 && node.scale.y > 0 && node.scale.z > 0)
        node.rotation = glm::normalize(glm::quat_cast(
            glm::mat3(Vec3(mat[0]) / node.scale.x, Vec3(mat[1]) / node.scale.y, Vec3(mat[2]) / node.scale.z)));
    } else {
      if (gn.translation.size() == 3)
        node.translation = Vec3(float(gn.translation[0]), float(gn.translation[1]), float(gn.translation[2]));
      // glTF stores a quaternion as x, y, z, w, while this constructor takes w first.
      if (gn.rotation.size() == 4)
        node.rotation =
            Quat(float(gn.rotation[3]), float(gn.rotation[0]), float(gn.rotation[1]), float(gn.rotation[2]));
      if (gn.scale.size() == 3) node.scale = Vec3(float(gn.scale[0]), float(gn.scale[1]), float(gn.scale[2]));
      // Tested before normalising, so that an infinite or NaN component is reported and not worked
      // into the rotation.
      if (!finite(node_matrix(node))) r.fail("node " + gn.name + ": transform is not finite");
      if (glm::length(node.rotation) > 0) node.rotation = glm::normalize(node.rotation);
    }
    // Taken before the push, so it is the index this node is about to get; its children then carry
    // it as their parent.
    ours[size_t(gi)] = int(m.nodes.size());
    m.nodes.push_back(node);
    const int me = ours[size_t(gi)];
    for (auto c = gn.children.rbegin(); c != gn.children.rend(); ++c) stack.push_back({*c, me});
  }
}

// A model has one texture: the first primitive whose material has a base colour texture supplies
// it, and later ones are ignored. A primitive without one leaves the place open for the next.
void read_texture(const Reader& r, int material, Model& m) {
  const auto& g = r.g;
  if (!m.texture_image.empty() || material < 0) return;
  if (size_t(material) >= g.materials.size()) r.fail("material out of range");
  const int tex = g.materials[size_t(material)].pbrMetallicRoughness.baseColorTexture.index;
  if (tex < 0) return;
  if (size_t(tex) >= g.textures.size()) r.fail("texture out of range");
  const int src = g.textures[size_t(tex)].source;
  if (src < 0 || size_t(src) >= g.images.size()) r.fail("image out of range");
  const auto& img = g.images[size_t(src)];
  // The side limits come before the product, which therefore reaches at most 4096 * 4096 = 16 777
  // 216 and fits an int.
  if (img.width <= 0 || img.height <= 0 || img.width > 4096 || img.height > 4096 ||
      img.width * img.height > kMaxTexturePixels)
    r.fail("image " + img.name + ": size out of range");
  m.texture_width = img.width;
  m.texture_height = img.height;
  // These are the encoded bytes stored by keep_image, not pixels, so their number does not follow
  // from width and height. decode_texture unpacks them.
  m.texture_image = img.image;
}

// Images are kept as the file holds them: the header gives their size, and only a drawn
// model pays for decoding its pixels.
bool keep_image(tinygltf::Image* image, const int, std::string* err, std::string*, int, int, const unsigned char* bytes,
                int size, void*) {
  int w = 0, h = 0, comp = 0;
  if (size <= 0 || !stbi_info_from_memory(bytes, size, &w, &h, &comp)) {
    if (err) *err += "an image is not a PNG or JPEG file\n";
    return false;
  }
  image->width = w;
  image->height = h;
  // Describes the RGBA pixels that decode_texture will ask for, whatever number of channels the
  // file itself holds.
  image->component = 4;
  image->bits = 8;
  image->image.assign(bytes, bytes + size);
  return true;
}

// Merges the meshes of reachable nodes into one vertex list and one index list, with one part per
// mesh node. The matrix palette starts with the skin's joints, followed by one entry per rigid
// mesh node, and a vertex's joint numbers index that palette. A mesh used by two nodes is copied
// for each.
void read_meshes(const Reader& r, const std::vector<int>& ours, Model& m) {
  const auto& g = r.g;
  int skin = -1;
  for (size_t gi = 0; gi < g.nodes.size(); ++gi)
    if (ours[gi] >= 0 && g.nodes[gi].mesh >= 0 && g.nodes[gi].skin >= 0) {
      // Joint numbers in the vertices are relative to their skin, and the palette has room for the
      // joints of just one at its start.
      if (skin >= 0 && skin != g.nodes[gi].skin)
        r.fail("a model takes one skin; node " + g.nodes[gi].name + " has another");
      skin = g.nodes[gi].skin;
    }
  if (skin >= 0) {
    if (size_t(skin) >= g.skins.size()) r.fail("skin out of range");
    const auto& s = g.skins[size_t(skin)];
    if (s.joints.size() > size_t(kMaxModelJoints))
      r.fail("skin has " + std::to_string(s.joints.size()) + " joints; the shader takes " +
             std::to_string(kMaxModelJoints));
    // Left empty when the skin gives no matrices, in which case each joint's offset stays the
    // identity.
    std::vector<float> ibm;
    if (s.inverseBindMatrices >= 0) {
      ibm = r.floats(s.inverseBindMatrices, 16, "skin inverse bind matrices");
      if (ibm.size() < s.joints.size() * 16) r.fail("skin: fewer inverse bind matrices than joints");
    }
    for (size_t j = 0; j < s.joints.size(); ++j) {
      const int gj = s.joints[j];
      if (gj < 0 || size_t(gj) >= g.nodes.size() || ours[size_t(gj)] < 0) r.fail("skin joint out of range");
      Mat4 off(1.0f);
      if (!ibm.empty()) std::memcpy(glm::value_ptr(off), &ibm[j * 16], sizeof(float) * 16);
      m.palette_nodes.push_back(ours[size_t(gj)]);
      m.palette_offsets.push_back(off);
    }
  }
  // Fixed before rigid entries are appended, so a skinned vertex with a joint number beyond the
  // skin is refused instead of picking up a rigid mesh's matrix.
  const size_t skin_joints = m.palette_nodes.size();
  for (size_t gi = 0; gi < g.nodes.size(); ++gi) {
    const auto& gn = g.nodes[gi];
    if (ours[gi] < 0 || gn.mesh < 0) continue;
    if (size_t(gn.mesh) >= g.meshes.size()) r.fail("node " + gn.name + ": mesh out of range");
    const bool skinned = gn.skin >= 0;
    int rigid_entry = -1;
    if (!skinned) {
      if (m.palette_nodes.size() >= size_t(kMaxModelJoints))
        r.fail("more skin joints and rigid meshes than the shader takes (" + std::to_string(kMaxModelJoints) + ")");
      // With a skin of 20 joints, the first rigid mesh gets entry 20. Its offset is the identity
      // because its vertices are already in the node's own space.
      rigid_entry = int(m.palette_nodes.size());
      m.palette_nodes.push_back(ours[gi]);
      m.palette_offsets.push_back(Mat4(1.0f));
    }
    ModelPart part;
    part.name = gn.name;
    part.first_index = uint32_t(m.indices.size());
    for (const auto& prim : g.meshes[size_t(gn.mesh)].primitives) {
      const std::string what = "mesh " + g.meshes[size_t(gn.mesh)].name;
      if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) r.fail(what + ": only triangles are drawn");
      auto attr = [&](const char* name) {
        auto it = prim.attributes.find(name);
        return it == prim.attributes.end() ? -1 : it->second;
      };
      if (attr("POSITION") < 0) r.fail(what + ": no POSITION");
      const auto pos = r.floats(attr("POSITION"), 3, what + " POSITION");
      const size_t count = pos.size() / 3;
      // Limits the running total over the whole model, not just this primitive, which also keeps
      // vertex numbers within 32 bits.
      if (m.vertices.size() + count > kMaxVertices) r.fail("too many vertices");
      std::vector<float> nrm, uv, wts;
      std::vector<uint32_t> jts;
      if (attr("NORMAL") >= 0) nrm = r.floats(attr("NORMAL"), 3, what + " NORMAL");
      if (attr("TEXCOORD_0") >= 0) uv = r.floats(attr("TEXCOORD_0"), 2, what + " TEXCOORD_0");
      if (skinned) {
        if (attr("JOINTS_0") < 0 || attr("WEIGHTS_0") < 0)
          r.fail(what + ": a skinned mesh needs JOINTS_0 and WEIGHTS_0");
        jts = r.uints(attr("JOINTS_0"), 4, what + " JOINTS_0");
        wts = r.floats(attr("WEIGHTS_0"), 4, what + " WEIGHTS_0");
      }
      if ((!nrm.empty() && nrm.size() != count * 3) || (!uv.empty() && uv.size() != count * 2) ||
          (skinned && (jts.size() != count * 4 || wts.size() != count * 4)))
        r.fail(what + ": attributes of different lengths");
      // A primitive's indices count from its own first vertex. With 100 vertices already stored,
      // its index 2 becomes 102.
      const uint32_t base = uint32_t(m.vertices.size());
      for (size_t v = 0; v < count; ++v) {
        ModelVertex out;
        std::memcpy(out.position, &pos[v * 3], sizeof out.position);
        if (!nrm.empty()) std::memcpy(out.normal, &nrm[v * 3], sizeof out.normal);
        if (!uv.empty()) std::memcpy(out.uv, &uv[v * 2], sizeof out.uv);
        if (skinned) {
          float sum = 0;
          for (int k = 0; k < 4; ++k) {
            const uint32_t j = jts[v * 4 + size_t(k)];
            const float w = std::max(0.0f, wts[v * 4 + size_t(k)]);
            // An unused slot may hold any joint number in the file, so only slots with weight are
            // checked, and the rest are written as joint 0.
            if (w > 0 && j >= skin_joints) r.fail(what + ": joint index " + std::to_string(j) + " out of range");
            out.joints[k] = uint8_t(w > 0 ? j : 0);
            out.weights[k] = w;
            sum += w;
          }
          // Rescaled to add up to 1: weights 2, 1, 1, 0 become 0.5, 0.25, 0.25, 0. If all are
          // zero, the vertex follows joint 0 fully, as it would otherwise collapse to the origin.
          if (sum > 0)
            for (float& w : out.weights) w /= sum;
          else
            out.weights[0] = 1;
        } else {
          // All four slots name the same matrix, so how the vertex's weight is split between them
          // makes no difference.
          for (auto& j : out.joints) j = uint8_t(rigid_entry);
        }
        m.vertices.push_back(out);
      }
      if (prim.indices >= 0) {
        const auto idx = r.uints(prim.indices, 1, what + " indices");
        if (idx.size() % 3 != 0) r.fail(what + ": index count is not a multiple of 3");
        for (uint32_t i : idx) {
          // Compared with this primitive's own count, before base is added; a larger index would
          // otherwise land on some other primitive's vertex.
          if (i >= count) r.fail(what + ": index " + std::to_string(i) + " out of range");
          m.indices.push_back(base + i);
        }
      } else {
        if (count % 3 != 0) r.fail(what + ": vertex count is not a multiple of 3");
        for (uint32_t i = 0; i < count; ++i) m.indices.push_back(base + i);
      }
      read_texture(r, prim.material, m);
    }
    part.index_count = uint32_t(m.indices.size()) - part.first_index;
    m.parts.push_back(part);
  }
}

// Turns each animation into a clip whose channels refer to nodes by their place in m.nodes.
// Channels for nodes outside the scene are dropped, and a clip keeps its name even if no channel
// remains. Its duration is the latest key time among the channels kept.
void read_clips(const Reader& r, const std::vector<int>& ours, Model& m) {
  for (const auto& ga : r.g.animations) {
    ModelClip clip;
    clip.name = ga.name;
    const std::string what = "animation " + ga.name;
    for (const auto& gc : ga.channels) {
      ModelChannel ch;
      if (gc.target_path == "translation")
        ch.path = ModelChannel::Translation;
      else if (gc.target_path == "rotation")
        ch.path = ModelChannel::Rotation;
      else if (gc.target_path == "scale")
        ch.path = ModelChannel::Scale;
      else
        continue;  // morph weights: our models have none
      if (gc.target_node < 0 || size_t(gc.target_node) >= ours.size()) r.fail(what + ": channel node out of range");
      if (ours[size_t(gc.target_node)] < 0) continue;
      ch.node = ours[size_t(gc.target_node)];
      if (gc.sampler < 0 || size_t(gc.sampler) >= ga.samplers.size()) r.fail(what + ": sampler out of range");
      const auto& s = ga.samplers[size_t(gc.sampler)];
      if (s.interpolation == "STEP")
        ch.step = true;
      else if (s.interpolation != "LINEAR" && !s.interpolation.empty())
        r.fail(what + ": interpolation " + s.interpolation + " is not supported (LINEAR or STEP)");
      ch.times = r.floats(s.input, 1, what + " times");
      const int width = ch.path == ModelChannel::Rotation ? 4 : 3;
      ch.values = r.floats(s.output, width, what + " values");
      // sample_clip takes the first and last key without checking, so a channel must have at least
      // one, with a full value for each time.
      if (ch.times.empty() || ch.values.size() != ch.times.size() * size_t(width))
        r.fail(what + ": key times and values differ in number");
      // The binary search in sample_clip needs sorted times. Equal neighbours are allowed, and
      // sampling copes with the zero gap between them.
      for (size_t k = 1; k < ch.times.size(); ++k)
        if (ch.times[k] < ch.times[k - 1]) r.fail(what + ": key times go backwards");
      clip.duration = std::max(clip.duration, ch.times.back());
      clip.channels.push_back(std::move(ch));
    }
    m.clips.push_back(std::move(clip));
  }
}

}  // namespace

// Skins the model on the CPU: each vertex is moved by its palette matrices in the rest pose, and
// the results are added up by weight. Raw vertex positions would not do for bounds, since they
// leave out the node and joint transforms.
std::vector<Vec3> rest_positions(const Model& m) {
  ModelPose rest;
  rest_pose(m, rest);
  std::vector<Mat4> palette;
  joint_matrices(m, rest, palette);
  std::vector<Vec3> placed(m.vertices.size(), Vec3(0));
  for (size_t i = 0; i < m.vertices.size(); ++i) {
    const ModelVertex& v = m.vertices[i];
    for (int k = 0; k < 4; ++k)
      if (v.weights[k] > 0)
        placed[i] +=
            v.weights[k] * Vec3(palette[v.joints[k]] * glm::vec4(v.position[0], v.position[1], v.position[2], 1));
  }
  return placed;
}

namespace {

// Runs after the meshes are read, because it needs the finished palette. The model's box covers
// every vertex, while a part's box covers just those its triangles use. The first point seeds each
// box, so the origin is not included by accident.
void compute_bounds(Model& m) {
  const std::vector<Vec3> placed = rest_positions(m);
  for (size_t i = 0; i < placed.size(); ++i) {
    m.bounds_min = i == 0 ? placed[i] : glm::min(m.bounds_min, placed[i]);
    m.bounds_max = i == 0 ? placed[i] : glm::max(m.bounds_max, placed[i]);
  }
  for (ModelPart& part : m.parts) {
    bool any = false;
    for (uint32_t k = part.first_index; k < part.first_index + part.index_count && k < m.indices.size(); ++k) {
      const Vec3 p = placed[m.indices[k]];
      part.bounds_min = any ? glm::min(part.bounds_min, p) : p;
      part.bounds_max = any ? glm::max(part.bounds_max, p) : p;
      any = true;
    }
  }
}

// A .gltf names its buffers and images by relative address. Only files beside it are read:
// an address like "../../home/x" or "/etc/passwd" in a downloaded model must not reach out.
struct Fs {
  std::string base;
};

// Both paths are resolved first, so "..", and links in the parts that exist, are followed before
// comparing. For base /m/car, the path /m/car/../x.bin resolves to parent /m and is refused. The
// parent must equal the base, so files in subfolders are refused too.
bool fs_exists(const std::string& path, void* user) {
  const auto* fs = static_cast<Fs*>(user);
  std::error_code ec;
  const auto p = std::filesystem::weakly_canonical(path, ec);
  // The error code has to be looked at here, since the next call overwrites it.
  if (ec || fs->base.empty()) return false;
  return p.parent_path() == std::filesystem::weakly_canonical(fs->base, ec) && !ec &&
         std::filesystem::is_regular_file(p, ec);
}

std::string fs_expand(const std::string& path, void*) { return path; }

bool fs_read(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  // Checked again here, so the folder rule does not depend on tinygltf asking fs_exists before it
  // reads.
  if (!fs_exists(path, user)) {
    if (err) *err += "refused " + path + ": only files in the model's own folder are read\n";
    return false;
  }
  std::string bytes, why;
  if (!read_input_file(path, kMaxModelFileBytes, &bytes, &why)) {
    if (err) *err += path + ": " + why + "\n";
    return false;
  }
  out->assign(bytes.begin(), bytes.end());
  return true;
}

bool fs_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err += "models are never written";
  return false;
}

}  // namespace

// The steps depend on each other: read_nodes fills ours, the mesh and clip readers use it, and the
// bounds need nodes, palette and vertices together. A failure at any of them throws, so no
// half-read model is returned.
Model parse_model(const std::string& name, const std::string& bytes, const std::string& base_dir) {
  tinygltf::TinyGLTF loader;
  // The loader is given a pointer to this, so it has to stay alive through the load call below.
  Fs fs{base_dir};
  loader.SetFsCallbacks({&fs_exists, &fs_expand, &fs_read, &fs_write, &fs});
  loader.SetImageLoader(&keep_image, nullptr);
  tinygltf::Model g;
  std::string err, warn;
  // The content decides between binary and JSON, not the file name's extension.
  const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  // The loader takes the length as unsigned; a larger size would be cut short by the casts below.
  if (bytes.size() > std::numeric_limits<unsigned>::max()) throw ModelError(name + ": file too large");
  const bool ok =
      binary ? loader.LoadBinaryFromMemory(&g, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                           unsigned(bytes.size()), base_dir)
             : loader.LoadASCIIFromString(&g, &err, &warn, bytes.data(), unsigned(bytes.size()), base_dir);
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    throw ModelError(name + ": not a readable glTF file" + (err.empty() ? "" : " (" + err + ")"));
  }
  Reader r{g, name};
  Model m;
  m.file = name;
  std::vector<int> ours;
  read_nodes(r, m, ours);
  read_meshes(r, ours, m);
  if (m.parts.empty()) r.fail("no meshes to draw");
  read_clips(r, ours, m);
  compute_bounds(m);
  return m;
}

Model load_model(const std::string& path) {
  std::string bytes, why;
  if (!read_input_file(path, kMaxModelFileBytes, &bytes, &why)) throw ModelError(path + ": " + why);
  std::string base = std::filesystem::path(path).parent_path().string();
  // A bare name such as "car.glb" has no parent folder, and fs_exists refuses everything for an
  // empty base.
  if (base.empty()) base = ".";
  return parse_model(path, bytes, base);
}

// Entries are keyed by the path as written and reused while the file's modification time is
// unchanged. A changed file replaces its entry, and holders of the old model keep it through their
// shared pointer.
std::shared_ptr<const Model> cached_model(const std::string& path) {
  struct Entry {
    std::filesystem::file_time_type stamp;
    std::shared_ptr<const Model> model;
  };
  static std::mutex mutex;
  static std::map<std::string, Entry> cache;
  // Held during the load as well, so two threads asking for the same file load it once. The price
  // is that requests for other files wait too.
  std::lock_guard lock(mutex);
  std::error_code ec;
  const auto stamp = std::filesystem::last_write_time(path, ec);
  // Without a readable time the cache is neither searched nor filled; load_model is still tried
  // and throws if the file cannot be read.
  if (!ec)
    if (auto it = cache.find(path); it != cache.end() && it->second.stamp == stamp) return it->second.model;
  auto model = std::make_shared<const Model>(load_model(path));
  if (!ec) cache[path] = {stamp, model};
  return model;
}

// Sizes the pose to the model and fills in every node. Sampling a clip then overwrites just the
// nodes it animates, and the others stay at rest.
void rest_pose(const Model& m, ModelPose& out) {
  const size_t n = m.nodes.size();
  out.translation.resize(n);
  out.rotation.resize(n);
  out.scale.resize(n);
  for (size_t i = 0; i < n; ++i) {
    out.translation[i] = m.nodes[i].translation;
    out.rotation[i] = m.nodes[i].rotation;
    out.scale[i] = m.nodes[i].scale;
  }
}

// The pose must already be sized, for instance by rest_pose, because channels for nodes beyond its
// end are skipped. Times before the first key or after the last hold that key's value.
void sample_clip(const ModelClip& clip, float time, bool loop, ModelPose& pose) {
  float t = time;
  if (loop && clip.duration > 0) {
    // fmod keeps the sign of its input, so a negative time needs the shift: -0.5 in a 2-second
    // clip becomes 1.5.
    t = std::fmod(t, clip.duration);
    if (t < 0) t += clip.duration;
  }
  for (const auto& ch : clip.channels) {
    if (size_t(ch.node) >= pose.translation.size()) continue;
    const auto& ts = ch.times;
    size_t k0 = 0, k1 = 0;
    float f = 0;
    if (t <= ts.front()) {
      k0 = k1 = 0;
    } else if (t >= ts.back()) {
      k0 = k1 = ts.size() - 1;
    } else {
      // Finds the first key later than t. With keys at 0, 1 and 2 and t = 1.5, k1 is 2, k0 is 1
      // and f is 0.5. The two tests above ensure that both keys exist.
      k1 = size_t(std::upper_bound(ts.begin(), ts.end(), t) - ts.begin());
      k0 = k1 - 1;
      const float span = ts[k1] - ts[k0];
      // A stepped channel keeps the earlier key's value until the next key is reached.
      f = ch.step || span <= 0 ? 0.0f : (t - ts[k0]) / span;
    }
    const float* v = ch.values.data();
    if (ch.path == ModelChannel::Rotation) {
      const Quat a(v[k0 * 4 + 3], v[k0 * 4], v[k0 * 4 + 1], v[k0 * 4 + 2]);
      const Quat b(v[k1 * 4 + 3], v[k1 * 4], v[k1 * 4 + 1], v[k1 * 4 + 2]);
      const Quat q = f > 0 ? glm::slerp(a, b, f) : a;
      const float len = glm::length(q);
      // Keys come from the file without being normalised, and a non-unit quaternion would scale
      // the mesh. One of zero length becomes no rotation.
      pose.rotation[size_t(ch.node)] = len > 0 ? q / len : Quat(1, 0, 0, 0);
    } else {
      const Vec3 a(v[k0 * 3], v[k0 * 3 + 1], v[k0 * 3 + 2]), b(v[k1 * 3], v[k1 * 3 + 1], v[k1 * 3 + 2]);
      (ch.path == ModelChannel::Translation ? pose.translation : pose.scale)[size_t(ch.node)] = a + (b - a) * f;
    }
  }
}

// Moves into towards to: weight 0 leaves it alone and 1 reaches to. Nodes beyond the shorter pose
// are left unchanged.
void blend_poses(ModelPose& into, const ModelPose& to, float weight) {
  const float w = std::clamp(weight, 0.0f, 1.0f);
  const size_t n = std::min(into.translation.size(), to.translation.size());
  for (size_t i = 0; i < n; ++i) {
    into.translation[i] += (to.translation[i] - into.translation[i]) * w;
    into.scale[i] += (to.scale[i] - into.scale[i]) * w;
    into.rotation[i] = glm::slerp(into.rotation[i], to.rotation[i], w);
  }
}

// Returns four bytes per pixel, or an empty vector if there is no image, it does not decode, or
// its length does not fit the int that stb_image takes.
std::vector<unsigned char> decode_texture(const Model& m) {
  std::vector<unsigned char> out;
  if (m.texture_image.empty() || m.texture_image.size() > size_t(INT32_MAX)) return out;
  int w = 0, h = 0, comp = 0;
  unsigned char* px = stbi_load_from_memory(m.texture_image.data(), int(m.texture_image.size()), &w, &h, &comp, 4);
  // The caller can size its texture by the model's stored width and height, so pixels of another
  // size are not returned.
  if (px && w == m.texture_width && h == m.texture_height) out.assign(px, px + size_t(w) * size_t(h) * 4);
  if (px) stbi_image_free(px);
  return out;
}

// A fade of 0.2 that began 0.05 ago gives 0.25. A fade of zero or less counts as finished, which
// also avoids the division.
float crossfade_weight(float since, float fade) {
  if (fade <= 0) return 1;
  return std::clamp(since / fade, 0.0f, 1.0f);
}

int find_node(const Model& m, std::string_view name) {
  for (size_t i = 0; i < m.nodes.size(); ++i)
    if (m.nodes[i].name == name) return int(i);
  return -1;
}

// Appends one matrix per palette entry and does not clear out, so several figures can share a
// vector; a caller wanting just this one starts with it empty. The offset applies first, taking a
// vertex into joint space before the node's global matrix places it.
void joint_matrices(const Model& m, const ModelPose& pose, std::vector<Mat4>& out) {
  // Node globals go through a buffer kept per thread: posing 45 figures a frame allocates
  // nothing once it has grown.
  thread_local std::vector<Mat4> global;
  node_globals(m, pose, global);
  for (size_t e = 0; e < m.palette_nodes.size(); ++e)
    out.push_back(global[size_t(m.palette_nodes[e])] * m.palette_offsets[e]);
}

// One pass is enough because read_nodes stores parents before children, so global[p] is already
// final when a child reads it.
void node_globals(const Model& m, const ModelPose& pose, std::vector<Mat4>& global) {
  const size_t n = m.nodes.size();
  global.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // A pose shorter than the node list falls back to the rest transform for the missing nodes.
    const Vec3 s = i < pose.scale.size() ? pose.scale[i] : m.nodes[i].scale;
    const Quat q = i < pose.rotation.size() ? pose.rotation[i] : m.nodes[i].rotation;
    const Vec3 t = i < pose.translation.size() ? pose.translation[i] : m.nodes[i].translation;
    Mat4 local = glm::mat4_cast(q);
    // Scaling the columns equals multiplying by a scale matrix on the right, and setting the last
    // column adds the translation, so two matrix products are saved per node.
    local[0] *= s.x;
    local[1] *= s.y;
    local[2] *= s.z;
    local[3] = glm::vec4(t, 1);
    const int p = m.nodes[i].parent;
    global[i] = p >= 0 ? global[size_t(p)] * local : local;
  }
}

}  // namespace dh::engine
