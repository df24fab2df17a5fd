// The built-in progress world: loading it from the module's resource and the
// operations the plug-in instance drives it with while the page's world
// downloads.
//
// The world is an ordinary container (built at build time by kwm-pack from
// resources/progress_world.json) and goes through the same decoder as any
// download. The host finds its objects by name: "ProgressBarTransform" and
// the animation "Progress" (the bar), "AutoAnimation" (idle), "Error" and
// "ErrorTransform" (the error sign). Every lookup may fail; a step whose
// object is missing is skipped.
#pragma once

#include <cstdint>
#include <span>

#include "platform/resource.h"
#include "scene/world.h"

namespace kwm::loader {

inline constexpr uint32_t kProgressWorldResourceType = 300;
inline constexpr uint32_t kProgressWorldResourceId = 301;

// Decodes the resource bytes into `world` (fresh, its lock not held) and
// installs it at once. False, with the world left empty, when the bytes are
// empty or do not decode.
bool loadProgressWorld(scene::World& world, std::span<const uint8_t> resource);
// The same from the module's resource table (type 300, id 301); false when the
// entry is missing.
bool loadProgressWorld(scene::World& world, const plat::ResourceTable& resources);

// The bar and the error display of one instance's progress world. The caller
// holds the world's lock for each call.
class ProgressDisplay {
 public:
  explicit ProgressDisplay(scene::World& world) : world_(world) {}

  // Stores the size; when not 0, shows the bar and starts "Progress" paused at
  // the world's current time.
  void setDownloadSize(uint32_t bytes);
  uint32_t downloadSize() const { return size_; }

  // Moves the bar to received / size (whole percent, at most 100). Nothing
  // while no size is stored.
  void showProgress(uint32_t received);

  // Hides the bar, stops "Progress", puts "AutoAnimation" back to its start
  // and stops it, and starts "Error".
  void showError();

 private:
  scene::World& world_;
  uint32_t size_ = 0;
};

}  // namespace kwm::loader
