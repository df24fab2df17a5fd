// The clipart's sub-world path on arbitrary bytes: a clipart in a world asks
// for its file, the bytes arrive through its download in chunks, the
// sub-world is decoded and installed and its content adopted into the
// containing world; then the clipart is pointed at its file again
// (setURL) and the same bytes replace what it adopted.
//
// Input: the file, then one byte that sets the chunk size (0: the whole file
// at once). Checked: the clipart's download always comes to an end that the
// tracker hears; the adopted children are the clipart's, and the containing
// world's lists hold what the clipart says it adopted; the world then
// updates, bounds and picks through the adopted content, and goes without
// fault. Seed: the examples' worlds and the loader's world fixtures, each with
// a chunk-size byte (fuzz/seed.sh).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "images/register.h"
#include "loader/clipart_loader.h"
#include "loader/record_factory.h"
#include "loop/locks.h"
#include "scene/clipart.h"
#include "scene/download_host.h"
#include "scene/download_tracker.h"
#include "scene/general_transform.h"
#include "scene/world.h"

namespace {

using namespace kwm;
using scene::DownloadClient;

// The host's download manager as the items see it: the first request is the
// one the bytes go to; the others (the sub-world's own downloads) are kept
// and never answered.
class Downloads final : public scene::DownloadHost {
 public:
  bool startDownload(const WideString&, DownloadClient& client, scene::DownloadSinkKind,
                     const WideString&) override {
    if (std::find(clients.begin(), clients.end(), &client) != clients.end()) return false;
    clients.push_back(&client);
    return true;
  }
  void cancelDownload(DownloadClient& client) override { std::erase(clients, &client); }
  void forgetDownload(DownloadClient& client) override { std::erase(clients, &client); }
  bool worldStarted() const override { return false; }
  void addProgressBytes(uint32_t) override {}
  void downloadReady(scene::WorldObject&, int32_t) override {}
  void downloadComplete(scene::WorldObject& item, int32_t) override { completed.push_back(&item); }

  std::vector<DownloadClient*> clients;
  std::vector<scene::WorldObject*> completed;
};

class Listener final : public scene::DownloadListener {
 public:
  void importantReady() override {}
  void allComplete() override { ++complete; }
  int complete = 0;
};

// The streamed sink's behaviour: beginReceive before the first block, and an
// end at once when a block is refused.
void deliver(DownloadClient& client, std::span<const uint8_t> file, size_t chunk) {
  const size_t step = chunk == 0 ? std::max<size_t>(file.size(), 1) : chunk;
  for (size_t at = 0; at < file.size(); at += step) {
    if (at == 0 && !client.beginReceive()) {
      client.endReceive(false);
      return;
    }
    if (!client.receive(file.data() + at, std::min(step, file.size() - at))) {
      client.endReceive(false);
      return;
    }
  }
  client.endReceive(true);
}

void checkAdopted(scene::World& world, scene::Clipart& clip) {
  loop::WorldLock lock(world.lockHandle());
  for (int i = 0; i < clip.childCount(); ++i) check(clip.child(i)->parent() == &clip);
  auto within = [](const auto& list, scene::WorldObject* o) {
    return std::any_of(list.begin(), list.end(), [o](const auto& p) { return p.get() == o; });
  };
  for (scene::WorldObject* o : clip.adoptedMaterials()) check(within(world.materials(), o));
  for (scene::WorldObject* o : clip.adoptedImages()) check(within(world.images(), o));
  for (scene::WorldObject* o : clip.adoptedAnimations()) check(within(world.animations(), o));
  world.sceneRoot()->update(0.5f);
  world.sceneRoot()->boundBox();
  scene::HitRecord hit;
  world.sceneRoot()->rayTest({0, 0, 10}, {0, 0, -10}, hit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    loader::registerRecordClasses();
    images::registerImageClasses();
    loader::installClipartLoader();
    return true;
  }();
  static_cast<void>(registered);
  if (size < 1) return 0;
  const std::span<const uint8_t> file(data, size - 1);
  const size_t chunk = data[size - 1];

  Downloads downloads;
  Listener listener;
  scene::DownloadTracker tracker;
  scene::World world;
  world.setDownloadHost(&downloads);
  world.setBasePathFromUrl(WideString::fromUtf8("http://host.test/dir/page.kwm"));
  scene::Clipart* clip = nullptr;
  {
    loop::WorldLock lock(world.lockHandle());
    std::unique_ptr<scene::WorldObject> top = world.createObject(scene::ObjectKind::generalTransform, {});
    auto root =
        std::unique_ptr<scene::GeneralTransform>(static_cast<scene::GeneralTransform*>(top.release()));
    std::unique_ptr<scene::WorldObject> made = world.createObject(scene::ObjectKind::clipart, {});
    auto owned = std::unique_ptr<scene::Clipart>(static_cast<scene::Clipart*>(made.release()));
    clip = owned.get();
    clip->setImportant(true);
    clip->setUrl(WideString::fromUtf8("art/clip.kwm"));
    root->addChild(std::move(owned));
    world.setSceneRoot(std::move(root));
  }
  tracker.setListener(&listener);
  tracker.registerItem(*clip);
  tracker.begin();
  check(!downloads.clients.empty());
  deliver(*downloads.clients.front(), file, chunk);
  check(std::count(downloads.completed.begin(), downloads.completed.end(), clip) == 1);
  check(listener.complete == 1);
  checkAdopted(world, *clip);

  // Again by script: the same file replaces what was adopted.
  bool started = false;
  {
    loop::WorldLock lock(world.lockHandle());
    started = clip->setURL(WideString::fromUtf8("art/again.kwm"));
  }
  if (started) {
    deliver(*downloads.clients.back(), file, chunk);
    checkAdopted(world, *clip);
  }
  return 0;
}
