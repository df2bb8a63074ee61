// Model views: how an object is drawn, and its hit flash.

#include "platform/model_view.h"

#include <algorithm>
#include <filesystem>

#include "engine/render/model.h"
#include "engine/scene/world.h"
#include "platform/animator.h"
#include "platform/time.h"

namespace dh {

using namespace engine;

void ModelView::flash(float seconds) {
  flash_start_ = time::now();
  // Kept above 0 because flash_amount() divides by it.
  flash_seconds_ = std::max(seconds, 1e-3f);
}

// Falls in a straight line from 1 to 0: 0.05 s into a 0.2 s flash gives 0.75. A negative start
// means there is no flash to show.
float ModelView::flash_amount() const {
  if (flash_start_ < 0 || !World::current()) return 0;
  const double t = (time::now() - flash_start_) / double(flash_seconds_);
  return t < 0 || t >= 1 ? 0.0f : float(1 - t);
}

namespace {

// Returns what is wrong with the name, or an empty text when it is usable. Only the name is looked
// at, not the disk.
std::string model_file_problem(const std::string& name) {
  const std::filesystem::path p(name);
  if (p.is_absolute() || name.find('\\') != std::string::npos) return "a model is named by its path under assets/";
  // Compared part by part, so "../a.glb" is refused while a file called "a..b.glb" passes.
  for (const auto& part : p)
    if (part == "..") return "a model is named by its path under assets/, without \"..\"";
  // The comparison below is exact, so ".GLB" is refused.
  const std::string ext = p.extension().string();
  if (ext != ".glb" && ext != ".gltf") return "a model is a .glb or .gltf file";
  return {};
}

}  // namespace

std::vector<std::string> ModelView::hidden_names() const {
  const std::string& list = hide;
  std::vector<std::string> out;
  size_t start = 0;
  // The <= lets the loop see the empty piece after a trailing comma, and it ends once start passes
  // the size: "Helmet, Cape," gives Helmet and Cape.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string n = list.substr(start, end - start);
    // A piece of blanks alone is emptied here, since npos erases to the end; the next line then
    // computes npos + 1, which wraps to 0 and leaves it empty.
    n.erase(0, n.find_first_not_of(' '));
    n.erase(n.find_last_not_of(' ') + 1);
    if (!n.empty()) out.push_back(n);
    start = end + 1;
  }
  return out;
}

// Checks go from the file name to the loaded model and then to the names that must exist in it,
// and the first problem found is returned. The attach check climbs the parent chain, so the object
// has to be in its place in the tree by then.
Problem ModelView::validate() const {
  // Without a model file there is nothing to look names up in, so attach and hide go unchecked.
  if (model.empty()) return {};
  if (std::string bad = model_file_problem(model); !bad.empty()) return {"model", bad + ", got \"" + model + "\""};
  const World* w = World::current();
  const std::string path = (std::filesystem::path(w ? w->options().root : ".") / "assets" / model).string();
  std::shared_ptr<const engine::Model> m;
  try {
    // Getting the model is part of the check: a ModelError becomes a problem on "model" instead of
    // leaving this method.
    m = engine::cached_model(path);
  } catch (const engine::ModelError& e) {
    return {"model", e.what()};
  }
  if (!attach.empty()) {
    const ModelView* host = nullptr;
    // The nearest ancestor that draws a model file is the host; ones with only a built-in shape
    // are passed over.
    for (const Object* a = object().parent(); a && !host; a = a->parent())
      if (const ModelView* v = a->find<ModelView>(); v && !v->model.empty()) host = v;
    if (!host) return {"attach", "no object above this one draws a model to follow"};
    if (model_file_problem(host->model).empty()) {
      try {
        const auto hm = engine::cached_model(
            (std::filesystem::path(w ? w->options().root : ".") / "assets" / host->model).string());
        bool found = false;
        for (const auto& n : hm->nodes) found = found || n.name == attach;
        if (!found) return {"attach", host->model + " has no node named \"" + attach + "\""};
      } catch (const engine::ModelError&) {
        // The parent's own check names its file.
      }
    }
  }
  for (const std::string& n : hidden_names()) {
    const int part = m->part(n);
    if (part < 0) {
      std::string list;
      for (const auto& p : m->parts) list += (list.empty() ? "" : ", ") + p.name;
      return {"hide", model + " has no mesh named \"" + n + "\" (meshes: " + list + ")"};
    }
    // Parts count from 0, so 63 is the last one accepted.
    if (part >= 64) return {"hide", model + ": only its first 64 meshes can be hidden"};
  }
  // The clips the object's animation set shows on this model must be in its file.
  if (const Animator* an = object().find<Animator>())
    if (const AnimationSet* set = an->load_set())
      for (const auto& [clip, ref] : set->model_clips)
        for (const std::string* name : {&ref.clip, &ref.then})
          if (!name->empty() && !m->clip(*name))
            return {"model", model + " has no clip \"" + *name + "\" (animation set " + an->animation_set +
                                 ", model_clips." + clip + ")"};
  // So must the joints its offsets turn.
  if (const Animator* an = object().find<Animator>())
    if (const AnimationSet* set = an->load_set())
      for (const auto& [clip, ref] : set->model_clips)
        for (const JointOffset& j : ref.offsets)
          if (engine::find_node(*m, j.joint) < 0)
            return {"model", model + " has no joint \"" + j.joint + "\" (animation set " + an->animation_set +
                                 ", model_clips." + clip + ".offsets)"};
  return {};
}

void ModelView::describe(ComponentDef<ModelView>& d) {
  d.doc("A low-poly shape the renderer draws for the object.");
  d.field("shape", &ModelView::shape,
          "a built-in shape, or rig:...: an articulated box figure posed by the object's Animator")
      .choices({"cube", "sphere", "capsule", "cylinder", "plane", "cone", "rig:fighter", "rig:zombie", "rig:survivor"});
  d.field("color", &ModelView::color);
  d.field("size", &ModelView::size, "world units");
  d.field("offset", &ModelView::offset, "world units, in the object's axes");
  d.field("emissive", &ModelView::emissive, "drawn unlit");
  d.field("particles", &ModelView::particles, "a particle effect in the model's colour");
  // Setting this also turns on the checks in validate() of attach, hide and the animation set's
  // clips and joints.
  d.field("model", &ModelView::model,
          "a glTF character or prop under assets/ (models/Knight.glb), drawn instead of the shape");
  d.field("attach", &ModelView::attach, "a node of the model above this one that this model follows (handslot.r)");
  d.field("hide", &ModelView::hide, "the model's meshes not drawn, by name, separated by commas");
  d.field("tint", &ModelView::tint, "mixed over the model's texture; alpha: how much");
  d.field("material", &ModelView::material,
          "a surface laid on a built-in shape (lane: asphalt with a painted line); \"\": the flat colour")
      .choices({"", "asphalt", "lane", "arena", "wall"});
  d.field("shadow", &ModelView::shadow,
          "world units: radius of a round shadow under it; below 0: models only, sized to fit");
}

}  // namespace dh
