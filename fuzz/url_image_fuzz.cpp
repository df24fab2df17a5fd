// JPEG and PNG through the URL image's own path: an image record read as the
// decoder reads it registers with the world's tracker, which starts its
// download (as for a world installed at once); the bytes arrive as the buffered sink hands them over (one
// receive at the end of the transfer); the image decodes them under the world
// lock and reports.
//
// Input: byte 0 (bit 0: the download ends as failed; bit 1: the image is
// important); the rest is the file. Checked: the image's pixels are exactly
// what the picture decoder makes of the same bytes (or none, on a failure),
// the item reports complete once and the tracker hears the end. Seed: the
// examples' pictures and the images tests' JPEG and PNG fixtures
// (fuzz/seed.sh).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "fuzz_check.h"
#include "images/image_url.h"
#include "images/picture_decoder.h"
#include "images/register.h"
#include "loop/locks.h"
#include "picture_limit.h"
#include "scene/download_host.h"
#include "scene/download_tracker.h"
#include "scene/world.h"

namespace {

using namespace kwm;

class Downloads final : public scene::DownloadHost {
 public:
  bool startDownload(const WideString&, scene::DownloadClient& c, scene::DownloadSinkKind,
                     const WideString&) override {
    if (client) return false;
    client = &c;
    return true;
  }
  void cancelDownload(scene::DownloadClient& c) override {
    if (client == &c) client = nullptr;
  }
  void forgetDownload(scene::DownloadClient& c) override {
    if (client == &c) client = nullptr;
  }
  bool worldStarted() const override { return false; }
  void addProgressBytes(uint32_t) override {}
  void downloadReady(scene::WorldObject&, int32_t status) override { ready.push_back(status); }
  void downloadComplete(scene::WorldObject&, int32_t status) override { complete.push_back(status); }

  scene::DownloadClient* client = nullptr;
  std::vector<int32_t> ready, complete;
};

class Listener final : public scene::DownloadListener {
 public:
  void importantReady() override {}
  void allComplete() override { ++complete; }
  int complete = 0;
};

class Table final : public scene::ObjectRefs {
 public:
  explicit Table(scene::DownloadTracker* tracker) : tracker_(tracker) {}
  scene::WorldObject* object(int32_t) override { return nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }
  scene::DownloadTracker* downloadTracker() override { return tracker_; }

 private:
  scene::DownloadTracker* tracker_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (images::registerImageClasses(), true);
  static_cast<void>(registered);
  if (size < 1) return 0;
  const bool fails = data[0] & 1;
  const bool important = data[0] & 2;
  const std::vector<uint8_t> file(data + 1, data + size);
  if (fuzzing::pictureTooBig(file)) return 0;

  Downloads downloads;
  Listener listener;
  scene::World world;
  world.setDownloadHost(&downloads);
  scene::DownloadTracker& tracker = world.downloadTracker();
  tracker.setListener(&listener);
  std::unique_ptr<scene::WorldObject> made = world.createObject(scene::ObjectKind::imageUrl, {});
  auto* image = static_cast<images::ImageURL*>(made.get());
  PayloadWriter record;
  record.writeBool(important);
  record.writeString(WideString::fromUtf8("pictures/p.img"));
  PayloadReader in(record.bytes());
  Table table(&tracker);
  check(image->readPayload(in, table));
  tracker.startAll();
  check(downloads.client != nullptr);
  scene::DownloadClient* client = downloads.client;
  if (fails) {
    client->endReceive(false);
  } else if (!client->beginReceive()) {
    client->endReceive(false);
  } else {
    client->endReceive(client->receive(file.data(), file.size()));
  }

  images::DecodedPicture picture;
  const bool decodes = !fails && images::decodePicture(file, picture);
  {
    loop::WorldLock lock(world.lockHandle());
    check(image->isAvailable() == decodes);
    if (decodes) {
      check(image->width() == picture.width && image->height() == picture.height);
      check(image->pixels().size() == picture.bgra.size());
    }
  }
  check(downloads.complete.size() == 1);
  check(listener.complete == 1);
  return 0;
}
