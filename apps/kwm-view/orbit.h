// The viewer's own camera control: dragging turns the view about the scene
// (left button), moves it sideways (right or middle button, or Shift with
// the left), and the wheel moves it nearer or away. The view goes to the
// module as the orbit fields of its view message (platform/view_message.h),
// relative to the world camera's own view, so that a reset is that view.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/view_message.h"

namespace kwm::view {

class Orbit {
 public:
  enum class Drag { none, turn, pan };

  bool enabled() const { return enabled_; }
  // On: the mouse's drags and wheel move the view; off: they are the
  // world's, and the world camera's own view shows.
  void setEnabled(bool on) { enabled_ = on; }

  // A button went down at (x, y) of an embed of height h pixels.
  void begin(Drag drag, int x, int y, int height);
  // The pointer moved to (x, y); false when no drag is under way.
  bool move(int x, int y);
  void end() { drag_ = Drag::none; }
  bool dragging() const { return drag_ != Drag::none; }
  // Wheel notches (positive: away from the user, nearer to the scene).
  void wheel(int notches);
  // The world camera's own view again.
  void reset();
  // The view has moved from the camera's own.
  bool moved() const { return yaw_ != 0 || pitch_ != 0 || dolly_ != 1 || panX_ != 0 || panY_ != 0; }

  float yaw() const { return yaw_; }
  float pitch() const { return pitch_; }
  float dolly() const { return dolly_; }
  float panX() const { return panX_; }
  float panY() const { return panY_; }

  // The view messages (field, value) that set this view: the orbit, no eye
  // of its own, then apply; or, when off or not moved, apply 0 (the camera's
  // own view).
  std::vector<std::pair<plat::WPARAM, plat::LPARAM>> messages() const;

 private:
  bool enabled_ = true;
  Drag drag_ = Drag::none;
  int lastX_ = 0, lastY_ = 0;
  int height_ = 1;
  float yaw_ = 0, pitch_ = 0, dolly_ = 1, panX_ = 0, panY_ = 0;
};

}  // namespace kwm::view
