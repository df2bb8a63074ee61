#pragma once
/// Animation controller: integer parameters by name ("estado") and an animation set
/// (assets/anim/NAME.json) mapping parameter values to clips of the model rig. A value with no
/// clip keeps the current clip. Headless runs keep the values and skip posing.

#include <map>
#include <string>

#include "platform/catalogue.h"

namespace dh {

class Animator : public Component {
 public:
  std::string animation_set;  ///< assets/anim/<name>.json

  void set_int(const std::string& parameter, int value) { params_[parameter] = value; }
  /// The parameter's value; 0 when never set.
  int get_int(const std::string& parameter) const {
    auto it = params_.find(parameter);
    return it == params_.end() ? 0 : it->second;
  }
  const std::map<std::string, int>& parameters() const { return params_; }

  static void describe(ComponentDef<Animator>& d);

 private:
  std::map<std::string, int> params_;
};

}  // namespace dh
