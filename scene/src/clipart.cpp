#include "scene/clipart.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <utility>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "loop/locks.h"
#include "scene/channel.h"
#include "scene/payload_fields.h"
#include "scene/relative_url.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

std::atomic<SubWorldLoader*> gSubWorldLoader{nullptr};

// Attaches a moved subtree to its new world, without recursion: a file can
// nest nodes deeper than a thread's stack would allow.
void attachSubtree(SceneNode& top, World* world) {
  std::vector<SceneNode*> pending{&top};
  while (!pending.empty()) {
    SceneNode* node = pending.back();
    pending.pop_back();
    node->attach(world);
    for (int i = 0; i < node->childCount(); ++i)
      if (SceneNode* c = node->child(i)) pending.push_back(c);
  }
}

// Takes `object` out of `list` and releases it; nothing when it is not there.
template <class T>
void releaseFrom(std::vector<std::unique_ptr<T>>& list, const WorldObject* object, bool detachImage) {
  const auto at =
      std::find_if(list.begin(), list.end(), [object](const auto& p) { return p.get() == object; });
  if (at == list.end()) return;
  std::unique_ptr<T> owned = std::move(*at);
  list.erase(at);
  owned->detach();
  if (detachImage) owned->attach(nullptr);
}

}  // namespace

void setSubWorldLoader(SubWorldLoader* loader) { gSubWorldLoader.store(loader); }
SubWorldLoader* subWorldLoader() { return gSubWorldLoader.load(); }

Clipart::Clipart() { subTracker_.setListener(this); }

Clipart::~Clipart() {
  releaseDownload();
  dropManagerEntry();
  // The children are the group's to release; the lists' entries are ours.
  World* w = world();
  for (const auto& ref : animations_)
    if (w) releaseFrom(w->animations(), ref.get(), false);
  for (const auto& ref : materials_)
    if (w) releaseFrom(w->materials(), ref.get(), false);
  for (const auto& ref : images_)
    if (w) releaseFrom(w->images(), ref.get(), true);
}

void Clipart::visitFields(PayloadFields& v) {
  // No node header: the sub-world brings the content, and a transform above
  // the clipart places it.
  ObjectRefs* refs = visitDownloadFields(v);
  if (!refs) return;
  const ObjectRef<Clipart> self(this);
  if (refs->addPostInstall([self] {
        if (Clipart* clipart = self.get()) clipart->containingInstalled();
      }))
    awaitingContainingInstall_ = true;
}

void Clipart::copyFieldsTo(WorldObject& copy) const {
  GroupNode::copyFieldsTo(copy);
  auto& clipart = static_cast<Clipart&>(copy);
  clipart.setImportant(important());
  clipart.setUrl(url());
}

bool Clipart::setURL(WideString url) {
  DownloadTracker* waiting = inFlight_ ? reportTo_ : nullptr;
  releaseDownload();
  if (waiting) {
    // The tracker counted the dropped transfer; it has ended for good.
    const std::shared_ptr<const Liveness> alive = liveness();
    waiting->importantDone(*this);
    if (!alive->alive) return false;
    waiting->itemDone(*this);
    if (!alive->alive) return false;
  }
  dropAdoptedContent();
  setUrl(std::move(url));
  return beginTransfer(nullptr, false);
}

void Clipart::startDownload() { beginTransfer(tracker(), important()); }

void Clipart::releaseDownload() {
  // The sub-world's own downloads report to our tracker; none may outlive
  // the transfer that brought them.
  subTracker_.cancelAll();
  dropManagerEntry();
  inFlight_ = false;
  transferHost_ = nullptr;
  reportTo_ = nullptr;
  dropLoad();
}

void Clipart::dropLoad() {
  adoptPending_ = false;
  load_.reset();
  subWorld_.reset();
}

void Clipart::dropManagerEntry() {
  if (DownloadHost* host = std::exchange(entryHost_, nullptr)) host->cancelDownload(*this);
}

bool Clipart::beginTransfer(DownloadTracker* reportTo, bool counted) {
  releaseDownload();
  World* w = world();
  DownloadHost* host = w ? w->downloadHost() : nullptr;
  inFlight_ = true;
  transferHost_ = host;
  reportTo_ = reportTo;
  counted_ = counted;
  // Resolved here so that the sub-world's base and the request agree; the
  // host is given no base, which would resolve a relative base a second time.
  const WideString source = w ? resolveUrl(url(), w->basePath()) : url();
  SubWorldLoader* loader = subWorldLoader();
  if (host && loader) {
    subTracker_.reset();
    subWorld_ = std::make_unique<World>();
    subWorld_->setDownloadHost(host);
    // The content's relative URLs name files beside the clipart's own file,
    // not beside the world that holds the clipart.
    subWorld_->setBasePathFromUrl(source);
    load_ = loader->beginLoad(*this, *subWorld_, subTracker_);
  }
  if (load_ && host->startDownload(source, *this, DownloadSinkKind::streamed, {})) {
    // When the transfer ended inside the call, endReceive has settled the
    // entry already.
    if (inFlight_) entryHost_ = host;
    return true;
  }
  // Nothing will arrive: the transfer ends here, failed, so that a world
  // waiting for the clipart still becomes ready.
  inFlight_ = false;
  dropLoad();
  finishTransfer(std::exchange(transferHost_, nullptr), std::exchange(reportTo_, nullptr), false);
  return false;
}

bool Clipart::beginReceive() { return inFlight_ && load_; }

bool Clipart::receive(const uint8_t* bytes, std::size_t count) {
  if (!inFlight_ || !load_) return false;
  if (count == 0) return true;
  // Only the world's own important downloads count, and only until the
  // page's world has started.
  if (counted_ && transferHost_ && !transferHost_->worldStarted()) {
    transferHost_->addProgressBytes(
        static_cast<uint32_t>(std::min<std::size_t>(count, std::numeric_limits<uint32_t>::max())));
  }
  return load_->consume(bytes, count);
}

void Clipart::endReceive(bool success) {
  // A refused block ends the transfer at once; the browser's own end of the
  // cancelled request comes later and finds nothing in flight.
  if (!inFlight_) return;
  inFlight_ = false;
  DownloadHost* host = std::exchange(transferHost_, nullptr);
  DownloadTracker* tracker = std::exchange(reportTo_, nullptr);
  // The client protocol: a finished download is forgotten by its client; a
  // failed one stays with the manager (dropManagerEntry cancels it later).
  if (success && host) {
    host->forgetDownload(*this);
    if (entryHost_ == host) entryHost_ = nullptr;
  } else if (host) {
    entryHost_ = host;
  }
  const std::shared_ptr<const Liveness> alive = liveness();
  const bool installed = success && load_ && load_->finish();
  if (!alive->alive) return;
  if (!installed) {
    // What the bad file built goes with its decoder; the sub-world's
    // downloads (there are none before an install) with it.
    subTracker_.cancelAll();
    dropLoad();
  } else if (awaitingContainingInstall_) {
    adoptPending_ = true;
  } else {
    adoptLoaded();
  }
  finishTransfer(host, tracker, installed);
}

void Clipart::adoptLoaded() {
  adoptPending_ = false;
  load_->adopt();
  // The decoder is done; the sub-world stays, emptied, as the world of the
  // last load.
  load_.reset();
  available_ = true;
}

void Clipart::containingInstalled() {
  awaitingContainingInstall_ = false;
  if (!adoptPending_ || !load_) return;
  adoptLoaded();
  requestContainingUpdate();
}

void Clipart::finishTransfer(DownloadHost* host, DownloadTracker* tracker, bool installed) {
  if (installed) requestContainingUpdate();
  // Any of the reports may release this clipart (a handler replacing worlds).
  const std::shared_ptr<const Liveness> alive = liveness();
  if (host) {
    // A clipart reports status 0 either way.
    if (installed) host->downloadReady(*this, 0);
    if (!alive->alive) return;
    host->downloadComplete(*this, 0);
    if (!alive->alive) return;
  }
  if (tracker) {
    tracker->importantDone(*this);
    if (!alive->alive) return;
    tracker->itemDone(*this);
  }
}

void Clipart::importantReady() { requestContainingUpdate(); }
void Clipart::allComplete() { requestContainingUpdate(); }

void Clipart::requestContainingUpdate() const {
  if (World* w = world()) w->requestUpdate();
}

void Clipart::dropAdoptedContent() {
  available_ = false;
  while (childCount() > 0) removeChild(childCount() - 1).reset();
  World* w = world();
  for (const auto& ref : images_)
    if (w) releaseFrom(w->images(), ref.get(), true);
  for (const auto& ref : materials_)
    if (w) releaseFrom(w->materials(), ref.get(), false);
  for (const auto& ref : animations_)
    if (w) releaseFrom(w->animations(), ref.get(), false);
  images_.clear();
  materials_.clear();
  animations_.clear();
}

bool Clipart::adoptChild(std::unique_ptr<SceneNode> node) {
  if (!node || !fitsBelow(*node)) return false;
  attachSubtree(*node, world());
  return addChild(std::move(node));
}

void Clipart::adoptImage(std::unique_ptr<WorldObject> image) {
  World* w = world();
  if (!image || !w) return;
  image->attach(w);
  images_.emplace_back(image.get());
  w->images().push_back(std::move(image));
}

void Clipart::adoptMaterial(std::unique_ptr<WorldObject> material) {
  World* w = world();
  if (!material || !w) return;
  material->attach(w);
  materials_.emplace_back(material.get());
  w->materials().push_back(std::move(material));
}

void Clipart::adoptAnimation(std::unique_ptr<Animation> animation) {
  World* w = world();
  if (!animation || !w) return;
  animation->attach(w);
  for (int i = 0; i < animation->channelCount(); ++i) animation->channel(i)->attach(w);
  animations_.emplace_back(animation.get());
  w->animations().push_back(std::move(animation));
}

std::vector<WorldObject*> Clipart::live(const std::vector<ObjectRef<WorldObject>>& list) {
  std::vector<WorldObject*> out;
  for (const auto& ref : list)
    if (WorldObject* o = ref.get()) out.push_back(o);
  return out;
}

}  // namespace kwm::scene
