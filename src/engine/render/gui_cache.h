#pragma once
// GUI elements drawn in many layers, composed once into an atlas and then drawn as one quad a
// frame. A button is a shadow, a face, a sheen, a bar, a border and its caption; a logo is a drop
// shadow, twelve outline copies and a shaded face; a picture is sampled from a texture far larger
// than its box. On a software renderer every layer costs its whole area again, and the rounded
// shapes' thin fan triangles cost more than their pixels, so each such element is recorded as
// before, recognised by what it drew (its geometry relative to the whole pixel it starts at),
// and its picture is reused while it stays the same: one blended quad over the 3D picture, and
// consecutive ones in one draw call.
//
// The atlas holds the composed pixels premultiplied by their coverage, so a quad is blended with
// (one, one minus source alpha): the same picture as the layers blended one by one, to the
// rounding of a byte. Engine-internal; a GL context and a Dear ImGui frame are needed throughout.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct ImDrawList;

namespace dh::engine {

class GuiCache {
 public:
  GuiCache();
  ~GuiCache();
  GuiCache(const GuiCache&) = delete;
  GuiCache& operator=(const GuiCache&) = delete;

  /// Off: every element is drawn straight onto the frame's list, layer by layer.
  void set_enabled(bool on) { enabled_ = on; }

  /// Starts a frame whose GUI goes onto `out`.
  void begin_frame(ImDrawList& out);
  /// The frame's list, for drawing straight onto it from here on.
  ImDrawList& direct();
  /// Draws one element: record(list) draws it in screen pixels, either into a scratch list whose
  /// picture is then taken from (or composed into) the atlas, or, when the atlas can't hold it,
  /// straight onto the frame's list.
  template <class Record>
  void element(Record&& record) {
    if (enabled_) {
      record(begin_element());
      if (end_element()) return;
    }
    record(direct());
  }
  /// Ends the frame: what follows on the list is blended as usual again.
  void end_frame() { direct(); }

 private:
  struct Region {
    int x = 0, y = 0, w = 0, h = 0;  // atlas pixels, rows counted from the top
  };
  struct Shelf {
    int y = 0, h = 0, x = 0;
  };
  ImDrawList& begin_element();
  /// False when the element was not drawn (too large, or no room left this frame).
  bool end_element();
  bool ensure_atlas();
  bool allocate(int w, int h, Region* r);
  void compose(const Region& r, float origin_x, float origin_y);
  void clear_atlas();

  bool enabled_ = true;
  bool broken_ = false;         // the atlas could not be made: draw everything directly
  bool overflowed_ = false;     // an element found no room: start the atlas afresh next frame
  bool premultiplied_ = false;  // the frame's list is blending the atlas' premultiplied pixels
  ImDrawList* out_ = nullptr;
  std::unique_ptr<ImDrawList> scratch_;
  unsigned texture_ = 0, fbo_ = 0;
  std::vector<Shelf> shelves_;
  int next_shelf_y_ = 0;
  std::unordered_map<uint64_t, Region> entries_;
};

}  // namespace dh::engine
