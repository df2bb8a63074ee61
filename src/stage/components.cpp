// The camera and stage helpers, registered under the names the scenes use.

#include "platform/catalogue.h"
#include "stage/aiming.h"
#include "stage/audio.h"
#include "stage/cameras.h"
#include "stage/movers.h"
#include "stage/spinner.h"
#include "stage/turning.h"

namespace stage {

/// Does nothing; scene objects may still carry it, so its name has to load.
class test : public dh::Component {
 public:
  static void describe(dh::ComponentDef<test>& d) { d.doc("No behaviour."); }
};

void register_components(dh::Catalogue& c) {
  c.add<camara_poder>("camara_poder");
  c.add<movecamara>("movecamara");
  c.add<miracamara>("miracamara");
  c.add<camaraesquiva>("camaraesquiva");
  c.add<muevecamera>("muevecamera");
  c.add<posicionplauer>("posicionplauer");
  c.add<tarjetposicion>("tarjetposicion");
  c.add<muevepiso>("muevepiso");
  c.add<rotaplayer>("rotaplayer");
  c.add<gira>("gira");
  c.add<giracamara>("giracamara");
  c.add<mira>("mira");
  c.add<DesAudio>("DesAudio");
  c.add<test>("test");
  c.add<Spinner>("Spinner");
}

}  // namespace stage
