// Small worlds for the stream tests, built in code and written by the
// loader's WorldStateWriter, as the module's saved state is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "images/image_url.h"
#include "loader/world_state_writer.h"
#include "loop/locks.h"
#include "scene/general_transform.h"
#include "scene/world.h"

namespace kwm::host::testing {

// A URL image the fixture world names: its URL and whether the world waits
// for it.
struct FixtureImage {
  std::string url;
  bool important = true;
};

// A scene root (named rootName) with a child "Arm", the given URL images
// ("Image0", "Image1", ...), a frame rate and renderer flags. With a source
// URL, the world has the base path a world loaded from it has, and its state
// carries it. The world is made and dropped here; only its bytes leave.
inline std::vector<uint8_t> fixtureWorld(loader::Compression compression = loader::Compression::none,
                                         const std::vector<FixtureImage>& images = {},
                                         const char* rootName = "StreamedRoot",
                                         const std::string& sourceUrl = {}) {
  scene::World world;
  world.setBasePathFromUrl(WideString::fromUtf8(sourceUrl));
  {
    loop::WorldLock lock(world.lockHandle());
    auto root = std::make_unique<scene::GeneralTransform>();
    root->setName(WideString::fromUtf8(rootName));
    root->attach(&world);
    root->setPosition({1, 2, 3});
    auto arm = std::make_unique<scene::GeneralTransform>();
    arm->setName(WideString(u"Arm"));
    arm->attach(&world);
    root->addChild(std::move(arm));
    world.setSceneRoot(std::move(root));
    for (size_t i = 0; i < images.size(); ++i) {
      auto image = std::make_unique<images::ImageURL>();
      image->setName(WideString::fromUtf8("Image" + std::to_string(i)));
      image->attach(&world);
      image->setImportant(images[i].important);
      image->setUrl(WideString::fromUtf8(images[i].url));
      world.images().push_back(std::move(image));
    }
    world.setMaxFrameRate(20.0f);
    world.setRendererFeatures(3);
  }
  loop::WorldLock lock(world.lockHandle());
  return loader::WorldStateWriter(world).write(compression);
}

inline std::string asString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace kwm::host::testing
