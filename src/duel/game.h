#pragma once
// `game`: the object that holds the match-wide globals. It does nothing itself; the globals live
// in the shared state, and scenes carry it for its field.

#include "platform/catalogue.h"
#include "platform/text_label.h"

namespace duel {

class game : public dh::Component {
 public:
  dh::Ref<dh::TextLabel> txt;  ///< see describe()

  static void describe(dh::ComponentDef<game>& d);
};

}  // namespace duel
