// ClipartWorldDecoder: the decoder of a clipart's sub-world. The sub-world
// has no plug-in instance of its own, so it is installed as soon as its file
// has been decoded, and then all of its downloads start.
#pragma once

#include "loader/world_stream_decoder.h"

namespace kwm::loader {

class ClipartWorldDecoder final : public WorldStreamDecoder {
 public:
  // `tracker` is the clipart's own, whose listener is the clipart.
  ClipartWorldDecoder(scene::World& world, scene::DownloadTracker& tracker,
                      const scene::ObjectFactory& factory = scene::objectFactory());

  // The common part only: nobody draws the sub-world while it is rebuilt
  // except through its clipart, which waits for the install.
  void install() override { installContent(); }

 protected:
  bool installsAtFinish() const override { return true; }
};

}  // namespace kwm::loader
