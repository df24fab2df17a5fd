#include "scene/animation_url.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

#include "codec/payload_reader.h"
#include "codec/payload_types.h"
#include "codec/payload_writer.h"
#include "loop/locks.h"
#include "scene/animation_events.h"
#include "scene/channel.h"
#include "scene/payload_fields.h"
#include "scene/relative_url.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

using AnimationLock = loop::ScopedMutexLock;

std::atomic<AnimationStreamLoader*> gStreamLoader{nullptr};

}  // namespace

void setAnimationStreamLoader(AnimationStreamLoader* loader) { gStreamLoader.store(loader); }
AnimationStreamLoader* animationStreamLoader() { return gStreamLoader.load(); }

AnimationURL::AnimationURL() { setHeaderReady(false); }

AnimationURL::~AnimationURL() {
  releaseDownload();
  dropManagerEntry();
  // The pass goes before the channels it fills.
  load_.reset();
}

bool AnimationURL::setUrl(WideString url) {
  AnimationLock lock(lockHandle());
  if (isRunning()) return false;
  DownloadItem::setUrl(std::move(url));
  return true;
}

bool AnimationURL::setURL(WideString url) {
  if (isRunning()) return false;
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
  DownloadItem::setUrl(std::move(url));
  return beginTransfer(nullptr, false);
}

void AnimationURL::startDownload() { beginTransfer(tracker(), important()); }

void AnimationURL::releaseDownload() {
  dropManagerEntry();
  inFlight_ = false;
  transferHost_ = nullptr;
  reportTo_ = nullptr;
}

void AnimationURL::dropManagerEntry() {
  if (DownloadHost* host = std::exchange(entryHost_, nullptr)) host->cancelDownload(*this);
}

bool AnimationURL::beginTransfer(DownloadTracker* reportTo, bool counted) {
  releaseDownload();
  load_.reset();
  resetStream();
  World* w = world();
  DownloadHost* host = w ? w->downloadHost() : nullptr;
  inFlight_ = true;
  transferHost_ = host;
  reportTo_ = reportTo;
  counted_ = counted;
  readyReported_ = false;
  readyPending_ = false;
  AnimationStreamLoader* loader = animationStreamLoader();
  if (host && loader) load_ = loader->beginLoad(*this, !awaitingContainingInstall_);
  const WideString base = w ? w->basePath() : WideString();
  if (load_ && host->startDownload(url(), *this, DownloadSinkKind::streamed, base)) {
    // When the transfer ended inside the call, endReceive has settled the
    // entry already.
    if (inFlight_) entryHost_ = host;
    return true;
  }
  // Nothing will arrive: the transfer ends here, failed, so that a world
  // waiting for the animation still becomes ready.
  inFlight_ = false;
  finishTransfer(std::exchange(transferHost_, nullptr), std::exchange(reportTo_, nullptr), false);
  return false;
}

bool AnimationURL::beginReceive() { return inFlight_ && load_; }

bool AnimationURL::receive(const uint8_t* bytes, std::size_t count) {
  if (!inFlight_ || !load_) return false;
  if (count == 0) return true;
  // Only the world's own important downloads count, and only until the
  // page's world has started.
  if (counted_ && transferHost_ && !transferHost_->worldStarted()) {
    transferHost_->addProgressBytes(
        static_cast<uint32_t>(std::min<std::size_t>(count, std::numeric_limits<uint32_t>::max())));
  }
  const bool taken = load_->consume(bytes, count);
  // Readiness is reported here, after the pass has returned, not from inside
  // it: a handler may install the world (which binds the pass's deferred
  // targets) or release this animation with its pass.
  if (!std::exchange(readyPending_, false) || !inFlight_) return taken;
  const std::shared_ptr<const Liveness> alive = liveness();
  reportReady();
  // A released animation has cancelled its download; the sink must not call
  // it again, which a refusal would.
  return !alive->alive || taken;
}

void AnimationURL::endReceive(bool success) {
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
  // A file cut short was not whole, even when the browser called it a
  // success.
  const bool whole = success && load_ && load_->finish();
  finishTransfer(host, tracker, whole);
}

void AnimationURL::finishTransfer(DownloadHost* host, DownloadTracker* tracker, bool whole) {
  setComplete(whole);
  // Any of the reports may release this animation (a handler replacing
  // worlds).
  const std::shared_ptr<const Liveness> alive = liveness();
  if (host) {
    if (!readyReported_ && isReady()) host->downloadReady(static_cast<Animation&>(*this), 1);
    if (!alive->alive) return;
    host->downloadComplete(static_cast<Animation&>(*this), whole ? 1 : 0);
    if (!alive->alive) return;
  }
  readyReported_ = true;
  if (tracker) {
    // A transfer that ended before readiness still lets the world go on.
    tracker->importantDone(*this);
    if (!alive->alive) return;
    tracker->itemDone(*this);
  }
}

AnimationURL::KeyResult AnimationURL::insertStreamKey(uint32_t index, uint16_t q, PayloadReader& value) {
  const bool inList = index < streamChannels_.size();
  AnimationChannel* c = inList ? channelWhileLocked(static_cast<int>(index)) : nullptr;
  if (!c) return KeyResult::noChannel;
  const StreamChannel& info = streamChannels_[index];
  if (!c->insertKey(dequantise(info.rangeStart, info.rangeEnd, q), value)) return KeyResult::badValue;
  overrun_ = false;
  if (!ready_ && checkReady()) becameReady();
  return KeyResult::inserted;
}

void AnimationURL::streamKeysAnnounced() {
  if (checkReady()) becameReady();
}

void AnimationURL::becameReady() {
  if (World* w = world()) w->requestUpdate();
  if (inFlight_) readyPending_ = true;
}

void AnimationURL::reportReady() {
  if (readyReported_) return;
  readyReported_ = true;
  const std::shared_ptr<const Liveness> alive = liveness();
  if (transferHost_) transferHost_->downloadReady(static_cast<Animation&>(*this), 1);
  if (!alive->alive || !inFlight_) return;
  if (reportTo_) reportTo_->importantDone(*this);
}

void AnimationURL::keepMadeTarget(std::unique_ptr<WorldObject> target) {
  AnimationLock lock(lockHandle());
  if (target) madeTargets_.push_back(std::move(target));
}

void AnimationURL::containingInstalled() {
  awaitingContainingInstall_ = false;
  if (load_) load_->bindDeferredTargets();
}

float AnimationURL::preload() const {
  AnimationLock lock(lockHandle());
  return preload_;
}

void AnimationURL::setPreload(float p) {
  AnimationLock lock(lockHandle());
  preload_ = p;
}

bool AnimationURL::isReady() const {
  AnimationLock lock(lockHandle());
  return ready_;
}

bool AnimationURL::complete() const {
  AnimationLock lock(lockHandle());
  return complete_;
}

void AnimationURL::setComplete(bool b) {
  AnimationLock lock(lockHandle());
  complete_ = b;
}

void AnimationURL::resetStream() {
  AnimationLock lock(lockHandle());
  clearChannels();
  streamChannels_.clear();
  madeTargets_.clear();
  ready_ = false;
  complete_ = false;
  overrun_ = false;
  setHeaderReady(false);
}

void AnimationURL::applyStreamHeader(bool autoStart, float animStart, int32_t loops,
                                     std::optional<bool> bounce, float preload) {
  AnimationLock lock(lockHandle());
  setAutoStart(autoStart);
  setAnimStartTime(animStart);
  setLoops(loops);
  if (bounce) setBounce(*bounce);
  preload_ = preload;
  setHeaderReady(true);
}

void AnimationURL::addStreamChannel(std::unique_ptr<AnimationChannel> channel, const StreamChannel& info) {
  AnimationLock lock(lockHandle());
  // A null channel adds to neither list, which keeps the two in step.
  if (!channel) return;
  appendChannel(std::move(channel));
  streamChannels_.push_back(info);
}

const AnimationURL::StreamChannel* AnimationURL::streamChannel(int index) const {
  AnimationLock lock(lockHandle());
  if (index < 0 || static_cast<size_t>(index) >= streamChannels_.size()) return nullptr;
  return &streamChannels_[static_cast<size_t>(index)];
}

float AnimationURL::decodeKeyTime(int index, uint16_t q) const {
  const StreamChannel* info = streamChannel(index);
  return info ? dequantise(info->rangeStart, info->rangeEnd, q) : 0.0f;
}

// Clears overrun_ so that running out of keys again is reported anew, and returns true just for
// the key that makes the animation ready.
bool AnimationURL::keyArrived() {
  AnimationLock lock(lockHandle());
  overrun_ = false;
  return checkReady();
}

// A channel without keys blocks readiness. With preload_ at 2, one holding 3 of 10 keys passes
// once its last key is later than 2, say 2.5; with all 10 it passes even if that key is at 1.5. A
// preload_ of 0 asks for just one key in each channel.
bool AnimationURL::checkReady() {
  AnimationLock lock(lockHandle());
  if (ready_) return false;
  const int n = channelCount();
  for (int i = 0; i < n; ++i) {
    const AnimationChannel* c = channel(i);
    const std::optional<float> last = c->lastKeyTime();
    if (!last) return false;
    if (preload_ == 0.0f) continue;
    const StreamChannel* info = streamChannel(i);
    const bool allKeys = info && c->keyCount() >= info->totalKeys;
    if (!allKeys && !(*last > preload_)) return false;
  }
  ready_ = true;
  return true;
}

// AnimationChannel::apply calls this at or past the last key it holds. The listener is told once
// until the next keyArrived, and not at all when the channel has its full number of keys.
void AnimationURL::channelReachedEnd(AnimationChannel& channel) {
  AnimationLock lock(lockHandle());
  if (overrun_ || !isRunning()) return;
  const StreamChannel* info = streamChannel(channelIndexOf(&channel));
  if (!info || channel.keyCount() >= info->totalKeys) return;
  overrun_ = true;
  if (AnimationListener* l = listener()) l->animationOverrun(*this);
}

void AnimationURL::visitFields(PayloadFields& v) {
  AnimationLock lock(lockHandle());
  visitTiming(v);
  // Carried through reading and writing without further use.
  v.i32("kept", kept_);
  bool important = DownloadItem::important();
  const bool gotImportant = v.boolean("important", important);
  if (gotImportant) setImportant(important);
  v.f32("preload", preload_);
  WideString url = DownloadItem::url();
  const bool gotUrl = v.str("url", url);
  if (gotUrl) DownloadItem::setUrl(std::move(url));
  // Only a download whose fields were both read is registered.
  ObjectRefs* refs = gotImportant && gotUrl ? v.table() : nullptr;
  if (!refs) return;
  if (DownloadTracker* tracker = refs->downloadTracker()) tracker->registerItem(*this);
  const ObjectRef<AnimationURL> self(this);
  if (refs->addPostInstall([self] {
        if (AnimationURL* animation = self.get()) animation->containingInstalled();
      }))
    awaitingContainingInstall_ = true;
}

void AnimationURL::copyStreamSettingsTo(AnimationURL& copy) const {
  AnimationLock lock(lockHandle());
  AnimationLock copyLock(copy.lockHandle());
  copy.DownloadItem::setUrl(url());
  copy.setImportant(important());
  copy.preload_ = preload_;
  copy.kept_ = kept_;
  copy.ready_ = ready_;
  copy.complete_ = complete_;
  copy.streamChannels_ = streamChannels_;
  copy.setHeaderReady(headerReady());
}

void AnimationURL::copyFieldsTo(WorldObject& copy) const {
  Animation::copyFieldsTo(copy);
  copyStreamSettingsTo(static_cast<AnimationURL&>(copy));
}

}  // namespace kwm::scene
