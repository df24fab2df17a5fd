#include "scene/animation_url.h"

#include "codec/payload_reader.h"
#include "codec/payload_types.h"
#include "codec/payload_writer.h"
#include "loop/locks.h"
#include "scene/animation_events.h"
#include "scene/channel.h"
#include "scene/payload_fields.h"

namespace kwm::scene {
namespace {

using AnimationLock = loop::ScopedMutexLock;

}  // namespace

AnimationURL::AnimationURL() { setHeaderReady(false); }

bool AnimationURL::setUrl(WideString url) {
  AnimationLock lock(lockHandle());
  if (isRunning()) return false;
  url_ = std::move(url);
  return true;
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

bool AnimationURL::keyArrived() {
  AnimationLock lock(lockHandle());
  overrun_ = false;
  return checkReady();
}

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
  v.boolean("important", important_);
  v.f32("preload", preload_);
  v.str("url", url_);
}

void AnimationURL::copyStreamSettingsTo(AnimationURL& copy) const {
  AnimationLock lock(lockHandle());
  AnimationLock copyLock(copy.lockHandle());
  copy.url_ = url_;
  copy.important_ = important_;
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
