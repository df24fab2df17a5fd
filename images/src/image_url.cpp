#include "images/image_url.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "images/picture_decoder.h"
#include "loop/locks.h"
#include "scene/payload_fields.h"
#include "scene/world.h"

namespace kwm::images {

ImageURL::~ImageURL() { dropManagerEntry(); }

void ImageURL::visitFields(scene::PayloadFields& v) { visitDownloadFields(v); }

void ImageURL::copyFieldsTo(scene::WorldObject& copy) const {
  Image::copyFieldsTo(copy);
  auto& image = static_cast<ImageURL&>(copy);
  image.setImportant(important());
  image.setUrl(url());
}

bool ImageURL::setURL(WideString url) {
  scene::DownloadTracker* waiting = inFlight_ ? reportTo_ : nullptr;
  releaseDownload();
  if (waiting) {
    // The tracker counted the dropped transfer; it has ended for good.
    const std::shared_ptr<const scene::Liveness> alive = liveness();
    waiting->importantDone(*this);
    if (!alive->alive) return false;
    waiting->itemDone(*this);
    if (!alive->alive) return false;
  }
  setUrl(std::move(url));
  return beginTransfer(nullptr, false);
}

void ImageURL::startDownload() { beginTransfer(tracker(), important()); }

void ImageURL::releaseDownload() {
  dropManagerEntry();
  inFlight_ = false;
  transferHost_ = nullptr;
  reportTo_ = nullptr;
  std::vector<uint8_t>().swap(buffer_);
}

bool ImageURL::beginTransfer(scene::DownloadTracker* tracker, bool counted) {
  releaseDownload();
  scene::World* w = world();
  scene::DownloadHost* host = w ? w->downloadHost() : nullptr;
  inFlight_ = true;
  transferHost_ = host;
  reportTo_ = tracker;
  counted_ = counted;
  if (host && host->startDownload(url(), *this, scene::DownloadSinkKind::buffered, w->basePath())) {
    // When the transfer ended inside the call, endReceive has settled the
    // entry already.
    if (inFlight_) entryHost_ = host;
    return true;
  }
  // Nothing will arrive: the transfer ends here, failed, so that a world
  // waiting for the image still becomes ready.
  inFlight_ = false;
  finishTransfer(host);
  return false;
}

void ImageURL::dropManagerEntry() {
  if (scene::DownloadHost* host = std::exchange(entryHost_, nullptr)) host->cancelDownload(*this);
}

bool ImageURL::beginReceive() { return inFlight_; }

bool ImageURL::receive(const uint8_t* bytes, std::size_t count) {
  if (!inFlight_) return false;
  if (count == 0) return true;
  // Only the world's own important downloads count, and only until the
  // page's world has started.
  if (counted_ && transferHost_ && !transferHost_->worldStarted()) {
    const auto progress =
        static_cast<uint32_t>(std::min<std::size_t>(count, std::numeric_limits<uint32_t>::max()));
    transferHost_->addProgressBytes(progress);
  }
  try {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void ImageURL::endReceive(bool success) {
  if (!inFlight_) return;
  inFlight_ = false;
  scene::DownloadHost* host = std::exchange(transferHost_, nullptr);
  // The client protocol: a finished download is forgotten by its client; a
  // failed one stays with the manager (dropManagerEntry cancels it later).
  if (success && host) {
    host->forgetDownload(*this);
    if (entryHost_ == host) entryHost_ = nullptr;
  } else if (host) {
    entryHost_ = host;
  }
  finishTransfer(host);
}

void ImageURL::finishTransfer(scene::DownloadHost* host) {
  // Taken out first: a message dispatched while the world lock is awaited
  // may start another transfer of this image.
  std::vector<uint8_t> bytes = std::move(buffer_);
  buffer_ = {};
  scene::DownloadTracker* tracker = std::exchange(reportTo_, nullptr);
  bool usable;
  {
    std::optional<loop::WorldLock> lock;
    if (scene::World* w = world()) lock.emplace(w->lockHandle());
    usable = decodeBytes(bytes);
  }
  std::vector<uint8_t>().swap(bytes);

  // Any of the reports may release this image (a handler replacing worlds).
  const std::shared_ptr<const scene::Liveness> alive = liveness();
  if (host) {
    const int32_t status = usable ? 1 : 0;
    if (usable) host->downloadReady(*this, status);
    if (!alive->alive) return;
    host->downloadComplete(*this, status);
    if (!alive->alive) return;
  }
  if (tracker) {
    tracker->importantDone(*this);
    if (!alive->alive) return;
    tracker->itemDone(*this);
  }
}

bool ImageURL::decodeBytes(std::span<const uint8_t> bytes) {
  DecodedPicture picture;
  if (!decodePicture(bytes, picture) ||
      !setPixels(picture.width, picture.height, std::move(picture.bgra), picture.sourceFormat)) {
    if (isAvailable()) {
      clearPixels();
      setAvailable(false);
      setChanged(true);
      pixelsChanged();
    }
    return false;
  }
  setChanged(true);
  setAvailable(true);
  pixelsChanged();
  return true;
}

}  // namespace kwm::images
