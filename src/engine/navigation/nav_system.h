#pragma once
// The navigation part of the frame: the scene's navmesh (loaded from its bake, or built when
// the bake is missing or stale) and one crowd agent per NavAgent.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/navigation/nav_world.h"
#include "engine/scene/world.h"
#include "platform/navigation.h"

namespace dh::engine {

class NavSystem : public System {
 public:
  NavSystem();
  const char* name() const override { return "navigation"; }
  void prepare_scene(const LoadedScene& scene, const std::string& file) override;
  void scene_loaded(const nlohmann::json& settings, const std::string& file) override;
  void scene_unloading() override;
  void update(float dt) override;
  nlohmann::json report() const override;
  /// Benchmarks that compare the engine with Detour driven by hand: every scene loaded after
  /// this uses these level-of-detail settings instead of its own (nullopt: its own again).
  /// The thread count still comes from sim.threads.
  static void override_crowd_detail(std::optional<engine::CrowdSettings> detail);
  /// The crowd's settings in one line: its level of detail and threads.
  std::string crowd_summary() const;
  const engine::NavCrowd* crowd() const { return crowd_.get(); }

  void add(NavAgent& a);
  void forget(Object& o);
  /// Puts an agent at the mesh point nearest p at once, its object and body with it
  /// (NavAgent::warp). False, and nothing moves, when there is no mesh near p.
  bool warp(NavAgent& a, Vec3 p);
  bool has_mesh() const { return mesh_ && !mesh_->empty(); }
  const engine::NavMesh* mesh() const { return mesh_.get(); }
  /// How far the navmesh lies above the walkable surfaces it was built from (Recast rounds
  /// heights up to whole cells, world units). Agents' objects are put that much lower, so they
  /// stand on the surface itself.
  float surface_lift() const { return lift_; }

  /// The geometry and settings a scene's navmesh is built from; false when it has none.
  /// crowd, when given, gets the crowd's level of detail (settings.navmesh.crowd).
  static bool scene_geometry(const LoadedScene& scene, const std::string& file, engine::NavGeometry* geometry,
                             engine::NavSettings* settings, engine::CrowdSettings* crowd = nullptr);
  /// Where a scene file's bake lives: beside it, "<name>.navmesh".
  static std::string bake_path(const std::string& scene_file);
  /// Whether the scene's bake is there and matches its geometry and settings (loading it would
  /// not rebuild it).
  static bool bake_current(const LoadedScene& scene, const std::string& file);
  /// Builds and writes the bake of one scene; returns a one-line report. Throws LoadError when
  /// the navmesh cannot be built or the bake would replace a file that is not a bake (the
  /// scene file itself, when it is named *.navmesh), WriteError when the write fails.
  static std::string bake(const LoadedScene& scene, const std::string& file);
  /// Builds the scene's navmesh, if it has one, as loading it would (throws LoadError).
  static void check(const LoadedScene& scene, const std::string& file);

 private:
  struct Entry {
    Object* object = nullptr;
    NavAgent* agent = nullptr;
    int index = -1;
    float speed = 0;
    bool warned = false;
  };
  std::unique_ptr<engine::NavMesh> prepared_, mesh_;
  std::unique_ptr<engine::NavCrowd> crowd_;
  std::map<uint64_t, Entry> entries_;  // by object id: creation order
  // The same entries as a flat list for the walks of every frame, made again after a change.
  std::vector<Entry*> walk_;
  bool walk_stale_ = true;
  const std::vector<Entry*>& walk();
  std::string source_;                  // "bake" or "built"
  int prepared_agents_ = 0;             // NavAgents in the scene being loaded
  static constexpr int kMinCrowd = 64;  // agents a crowd has room for at least
  float prepared_lift_ = 0, lift_ = 0;  // world units
  engine::CrowdSettings prepared_crowd_;
};

}  // namespace dh::engine
