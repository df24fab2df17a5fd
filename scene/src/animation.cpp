#include "scene/animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "loop/locks.h"
#include "platform/sync.h"
#include "scene/animation_events.h"
#include "scene/channel.h"
#include "scene/payload_fields.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

using AnimationLock = loop::ScopedMutexLock;

constexpr size_t kRefBytes = 4;
// A name (at least its 0 unit) and a float32.
constexpr size_t kMinEventBytes = 6;

// A frame that spans more loops than this (a window of a few microseconds, or
// a clock that jumped) reports only the events of its last loops, so that a
// hostile window cannot keep the update thread walking loops for hours.
constexpr int64_t kMaxLoopsPerFrame = 1024;

const WideString& endMark() {
  static const WideString mark(u"~");
  return mark;
}

}  // namespace

Animation::Animation() : lock_(plat::CreateMutexA(nullptr, plat::FALSE, nullptr)) {}

Animation::~Animation() {
  channels_.clear();
  plat::CloseHandle(lock_);
}

// --- Helpers ---

AnimationListener* Animation::listener() const { return world() ? world()->animationListener() : nullptr; }

void Animation::requestWorldUpdate() const {
  if (World* w = world()) w->requestUpdate();
}

float Animation::worldTime() const { return world() ? world()->time() : 0.0f; }

bool Animation::backwardLoop(int64_t loop) const { return reverse_ != (bounce_ && (loop % 2 != 0)); }

Animation::Position Animation::positionAt(float a) const {
  AnimationLock lock(lock_);
  const float d = animEnd_ - animStart_;
  if (!(d > 0.0f)) return {false, 0, animStart_, false};
  double c = speed_ > 0.0f ? (static_cast<double>(a) - timeBase_) / (static_cast<double>(d) / speed_) : 0.0;
  if (std::isnan(c)) c = 0.0;
  double k = std::trunc(c);
  constexpr double kMaxLoop = std::numeric_limits<int32_t>::max();
  k = std::clamp(k, -kMaxLoop, kMaxLoop);
  const auto loop = static_cast<int32_t>(k);
  const bool backward = backwardLoop(loop);
  const auto f = static_cast<float>(static_cast<double>(d) * (c - k));
  return {true, loop, backward ? animEnd_ - f : animStart_ + f, backward};
}

// --- Control ---

void Animation::begin(float timeBase) {
  autoStart_ = false;
  loopIndex_ = 0;
  pausedAt_ = 0.0f;
  paused_ = false;
  lastEvent_ = -1;
  eventCheckTime_ = 0.0f;
  running_ = true;
  timeBase_ = timeBase;
  if (AnimationListener* l = listener()) l->animationStart(*this);
  requestWorldUpdate();
}

bool Animation::start(float now) {
  AnimationLock lock(lock_);
  if (running_) return false;
  begin(now);
  return true;
}

bool Animation::start() { return start(worldTime()); }

void Animation::halt(float now) {
  autoStart_ = false;
  running_ = false;
  paused_ = false;
  pausedAt_ = now;
  lastEvent_ = -1;
  eventCheckTime_ = 0.0f;
}

bool Animation::stop(float now) {
  AnimationLock lock(lock_);
  if (!running_) return false;
  halt(now);
  if (AnimationListener* l = listener()) l->animationStop(*this);
  return true;
}

bool Animation::stop() { return stop(worldTime()); }

bool Animation::pause(float now) {
  AnimationLock lock(lock_);
  if (!running_ || paused_) return false;
  pausedAt_ = now;
  paused_ = true;
  requestWorldUpdate();
  return true;
}

bool Animation::pause() { return pause(worldTime()); }

bool Animation::unpause(float now) {
  AnimationLock lock(lock_);
  if (!running_ || !paused_) return false;
  const float shift = now - pausedAt_;
  timeBase_ += shift;
  // 0 stands for "from the time base", which has just moved already.
  if (eventCheckTime_ != 0.0f) eventCheckTime_ += shift;
  pausedAt_ = 0.0f;
  paused_ = false;
  requestWorldUpdate();
  return true;
}

bool Animation::unpause() { return unpause(worldTime()); }

void Animation::setUpdateTime(float x, float now) {
  AnimationLock lock(lock_);
  if (x < 0.0f) return;
  timeBase_ = (paused_ || !running_ ? pausedAt_ : now) - x;
  updateRequested_ = true;
}

void Animation::setUpdateTime(float x) { setUpdateTime(x, worldTime()); }

void Animation::adjustUpdateTime(float d) {
  AnimationLock lock(lock_);
  if (!(speed_ > 0.0f)) return;
  timeBase_ -= d / speed_;
  updateRequested_ = true;
}

float Animation::updateTime() const {
  AnimationLock lock(lock_);
  return updateTime_;
}

Animation::State Animation::state() const {
  AnimationLock lock(lock_);
  if (!isReady()) return State::notReady;
  if (!running_) return State::stopped;
  return paused_ ? State::paused : State::running;
}

bool Animation::isRunning() const {
  AnimationLock lock(lock_);
  return running_;
}

bool Animation::isPaused() const {
  AnimationLock lock(lock_);
  return paused_;
}

int32_t Animation::loopIndex() const {
  AnimationLock lock(lock_);
  return loopIndex_;
}

// --- Settings ---

bool Animation::autoStart() const {
  AnimationLock lock(lock_);
  return autoStart_;
}

bool Animation::setAutoStart(bool b) {
  AnimationLock lock(lock_);
  if (running_) return false;
  autoStart_ = b;
  if (b) requestWorldUpdate();
  return true;
}

float Animation::startTime() const {
  AnimationLock lock(lock_);
  return startTime_;
}

bool Animation::setStartTime(float s) {
  AnimationLock lock(lock_);
  if (running_) return false;
  startTime_ = s;
  if (autoStart_) requestWorldUpdate();
  return true;
}

float Animation::animStartTime() const {
  AnimationLock lock(lock_);
  return animStart_;
}

bool Animation::setAnimStartTime(float t) {
  AnimationLock lock(lock_);
  if (running_) return false;
  animStart_ = t;
  return true;
}

float Animation::animEndTime() const {
  AnimationLock lock(lock_);
  return animEnd_;
}

bool Animation::setAnimEndTime(float t) {
  AnimationLock lock(lock_);
  if (running_) return false;
  animEnd_ = t;
  return true;
}

float Animation::duration() const {
  AnimationLock lock(lock_);
  return animEnd_ - animStart_;
}

bool Animation::setDuration(float d) {
  AnimationLock lock(lock_);
  if (running_) return false;
  animEnd_ = animStart_ + d;
  return true;
}

int32_t Animation::loops() const {
  AnimationLock lock(lock_);
  return loops_;
}

bool Animation::setLoops(int32_t n) {
  AnimationLock lock(lock_);
  if (running_) return false;
  loops_ = n;
  loopIndex_ = 0;
  return true;
}

float Animation::speed() const {
  AnimationLock lock(lock_);
  return reverse_ ? -speed_ : speed_;
}

bool Animation::setSpeed(float s) {
  AnimationLock lock(lock_);
  if (running_) return false;
  reverse_ = s < 0.0f;
  speed_ = std::fabs(s);
  return true;
}

bool Animation::bounce() const {
  AnimationLock lock(lock_);
  return bounce_;
}

bool Animation::setBounce(bool b) {
  AnimationLock lock(lock_);
  if (running_) return false;
  bounce_ = b;
  return true;
}

bool Animation::reverse() const {
  AnimationLock lock(lock_);
  return reverse_;
}

bool Animation::headerReady() const {
  AnimationLock lock(lock_);
  return headerReady_;
}

void Animation::setHeaderReady(bool ready) {
  AnimationLock lock(lock_);
  headerReady_ = ready;
}

// --- Channels and events ---

bool Animation::addChannel(std::unique_ptr<AnimationChannel> channel) {
  AnimationLock lock(lock_);
  if (!channel || running_) return false;
  appendChannel(std::move(channel));
  return true;
}

void Animation::appendChannel(std::unique_ptr<AnimationChannel> channel) {
  AnimationLock lock(lock_);
  if (!channel) return;
  channel->owner_ = this;
  channels_.push_back(std::move(channel));
}

void Animation::clearChannels() {
  AnimationLock lock(lock_);
  channels_.clear();
}

int Animation::channelCount() const {
  AnimationLock lock(lock_);
  return static_cast<int>(channels_.size());
}

AnimationChannel* Animation::channel(int index) const {
  AnimationLock lock(lock_);
  if (index < 0 || static_cast<size_t>(index) >= channels_.size()) return nullptr;
  return channels_[static_cast<size_t>(index)].get();
}

int Animation::removeChannelsTargeting(const WorldObject& target) {
  AnimationLock lock(lock_);
  const auto targets = [&target](const std::unique_ptr<AnimationChannel>& c) {
    for (int i = 0; i < c->targetCount(); ++i)
      if (c->target(i) == &target) return true;
    return false;
  };
  return static_cast<int>(std::erase_if(channels_, targets));
}

int Animation::channelIndexOf(const AnimationChannel* channel) const {
  AnimationLock lock(lock_);
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i].get() == channel) return static_cast<int>(i);
  return -1;
}

bool Animation::addEvent(WideString name, float time) {
  AnimationLock lock(lock_);
  if (running_) return false;
  // A NaN time sorts after every number, so the order stays a strict one and
  // reading a written list back gives the same list.
  const auto before = [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); };
  const auto at = std::upper_bound(events_.begin(), events_.end(), time,
                                   [&](float t, const AnimationEventMark& e) { return before(t, e.time); });
  events_.insert(at, AnimationEventMark{std::move(name), time});
  return true;
}

std::vector<AnimationEventMark> Animation::events() const {
  AnimationLock lock(lock_);
  return events_;
}

std::optional<float> Animation::eventTime(const WideString& name) const {
  AnimationLock lock(lock_);
  if (name == endMark()) return std::nullopt;
  for (const AnimationEventMark& e : events_)
    if (e.name == name) return e.time;
  return std::nullopt;
}

std::optional<float> Animation::eventSpan(const WideString& name) const {
  AnimationLock lock(lock_);
  if (name == endMark()) return std::nullopt;
  for (size_t i = 0; i < events_.size(); ++i) {
    if (events_[i].name != name) continue;
    const float next = i + 1 < events_.size() ? events_[i + 1].time : animEnd_;
    return next - events_[i].time;
  }
  return std::nullopt;
}

void Animation::channelReachedEnd(AnimationChannel& channel) { static_cast<void>(channel); }

// --- The per-frame steps ---

void Animation::applyKeyTime(float keyTime) {
  updateTime_ = keyTime;
  for (size_t i = channels_.size(); i-- > 0;) channels_[i]->apply(keyTime);
}

void Animation::update(float t) {
  AnimationLock lock(lock_);
  movedThisFrame_ = updateRequested_;
  if (paused_ && !updateRequested_) return;

  if (!running_ && autoStart_ && startTime_ <= t && isReady()) begin(startTime_);

  if (running_ || updateRequested_) {
    const float a = running_ && !paused_ ? t : pausedAt_;
    const Position p = positionAt(a);
    if (!p.valid) {
      // An empty window cannot play. Only a running animation reports a
      // stop; a jump requested while stopped just has nothing to show.
      if (running_) {
        running_ = false;
        paused_ = false;
        if (AnimationListener* l = listener()) l->animationStop(*this);
      }
      updateRequested_ = false;
      return;
    }
    if (loops_ > 0 && p.loop >= loops_) {
      applyKeyTime(backwardLoop(loops_ - 1) ? animStart_ : animEnd_);
      if (running_) {
        // The events of the last loop that this frame passed would otherwise
        // be lost: once stopped, the event step skips the animation.
        if (!paused_ && !movedThisFrame_ && !channels_.empty() && !events_.empty() && speed_ > 0.0f) {
          const double period = static_cast<double>(animEnd_ - animStart_) / speed_;
          const auto end = static_cast<float>(timeBase_ + period * loops_);
          reportEvents(eventCheckTime_ != 0.0f ? eventCheckTime_ : timeBase_, std::min(end, t), end <= t);
        }
        running_ = false;
        paused_ = false;
        autoStart_ = false;
        if (AnimationListener* l = listener()) l->animationStop(*this);
      }
    } else {
      if (running_ && p.loop > loopIndex_)
        if (AnimationListener* l = listener()) l->animationLoop(*this);
      loopIndex_ = p.loop;
      applyKeyTime(p.keyTime);
    }
  }

  if (!paused_ && (running_ || autoStart_)) requestWorldUpdate();
  updateRequested_ = false;
}

void Animation::fireEvents(float t) {
  AnimationLock lock(lock_);
  if (movedThisFrame_) {
    movedThisFrame_ = false;
    // Reporting resumes from where playback was moved to.
    if (running_ && !paused_) eventCheckTime_ = t;
    return;
  }
  if (channels_.empty() || events_.empty() || paused_ || !running_) return;
  reportEvents(eventCheckTime_ != 0.0f ? eventCheckTime_ : timeBase_, t, false);
  eventCheckTime_ = t;
}

void Animation::reportEvents(float from, float until, bool throughUntil) {
  const float d = animEnd_ - animStart_;
  if (!(d > 0.0f) || !(speed_ > 0.0f)) return;
  const double period = static_cast<double>(d) / speed_;
  const double c0 = (static_cast<double>(from) - timeBase_) / period;
  const double c1 = (static_cast<double>(until) - timeBase_) / period;
  if (!std::isfinite(c0) || !std::isfinite(c1)) return;
  constexpr double kMaxLoop = std::numeric_limits<int32_t>::max();
  // One loop either side, so that an event on a loop's edge is weighed by its
  // own world time whatever way the division rounded.
  auto last = static_cast<int64_t>(std::clamp(std::floor(c1), -1.0, kMaxLoop)) + 1;
  if (loops_ > 0) last = std::min<int64_t>(last, loops_ - 1);
  auto first = std::max<int64_t>(0, static_cast<int64_t>(std::clamp(std::floor(c0), -1.0, kMaxLoop)) - 1);
  first = std::max(first, last - kMaxLoopsPerFrame);
  const size_t n = events_.size();
  for (int64_t loop = first; loop <= last; ++loop) {
    const bool backward = backwardLoop(loop);
    const double loopStart = timeBase_ + static_cast<double>(loop) * period;
    if (loopStart > until) break;
    for (size_t j = 0; j < n; ++j) {
      const size_t index = backward ? n - 1 - j : j;
      const AnimationEventMark& e = events_[index];
      if (!(e.time >= animStart_ && e.time <= animEnd_) || e.name == endMark()) continue;
      const double distance = backward ? animEnd_ - e.time : e.time - animStart_;
      const auto w = static_cast<float>(loopStart + distance / speed_);
      if (w < from) continue;
      if (throughUntil ? w > until : w >= until) break;
      lastEvent_ = static_cast<int32_t>(index);
      if (AnimationListener* l = listener()) l->animationEvent(*this, e.name);
    }
  }
}

// --- Payloads ---

void Animation::visitTiming(PayloadFields& v) {
  AnimationLock lock(lock_);
  bool autoStart = autoStart_;
  float startTime = startTime_;
  if (!v.incoming()) {
    // The world is written as it was at its last update, and the world read
    // back from it starts its clock at 0: a time t of this world is t - now on
    // the other's. Starting clears auto-start and nothing else in the record
    // says that an animation plays, so a playing one is written as waiting to
    // start by itself at the time it began on the other clock; it then goes on
    // from where it was, in the same loop and direction. An endless one needs
    // only where it is in its cycle (two loops with bounce), so that the first
    // update of the read-back world does not walk all the loops it played.
    // A paused one stays as it is: the record has no way to say paused.
    const float now = world() ? world()->timeLastUpdate() : 0.0f;
    if (running_ && !paused_) {
      double playing = static_cast<double>(now) - timeBase_;
      const float d = animEnd_ - animStart_;
      if (loops_ == 0 && d > 0.0f && speed_ > 0.0f) {
        const double cycle = static_cast<double>(d) / speed_ * (bounce_ ? 2.0 : 1.0);
        if (std::isfinite(cycle) && cycle > 0.0 && playing > cycle) playing = std::fmod(playing, cycle);
      }
      autoStart = true;
      startTime = static_cast<float>(-playing);
    } else if (autoStart_ && !running_) {
      startTime = startTime_ - now;
    }
  }
  if (v.boolean("autoStart", autoStart)) setAutoStart(autoStart);
  if (v.f32("startTime", startTime)) setStartTime(startTime);
  float f = animStart_;
  if (v.f32("animStartTime", f)) setAnimStartTime(f);
  f = animEnd_;
  if (v.f32("animEndTime", f)) setAnimEndTime(f);
  int32_t n = loops_;
  if (v.i32("loops", n)) setLoops(n);
  // The file keeps the direction apart from the magnitude, so it is taken
  // as it stands (a signed speed could not carry it for a NaN or zero).
  float magnitude = speed_;
  if (v.magnitude("speed", magnitude)) speed_ = std::fabs(magnitude);
  bool b = bounce_;
  if (v.boolean("bounce", b)) setBounce(b);
  v.signOf("reverse", "speed", reverse_);
}

void Animation::visitFields(PayloadFields& v) {
  AnimationLock lock(lock_);
  visitTiming(v);
  const bool in = v.incoming();
  auto count = static_cast<uint32_t>(channels_.size());
  v.list("channels", count, kRefBytes);
  ObjectRefs* table = v.table();
  for (uint32_t i = 0; i < count; ++i) {
    v.element(i);
    WorldObject* channel = in ? nullptr : channels_[i].get();
    const int32_t ref = v.ref(nullptr, RefClass::channel, RefUse::adopt, channel);
    // Only a channel no one owns yet; a ref naming one twice binds it once.
    if (!table || !dynamic_cast<AnimationChannel*>(channel)) continue;
    std::unique_ptr<WorldObject> adopted = table->adoptObject(ref);
    if (!adopted) continue;
    addChannel(std::unique_ptr<AnimationChannel>(static_cast<AnimationChannel*>(adopted.release())));
  }
  v.endList();
  count = static_cast<uint32_t>(events_.size());
  v.list("events", count, kMinEventBytes);
  for (uint32_t i = 0; i < count; ++i) {
    v.element(i);
    AnimationEventMark e = in ? AnimationEventMark{} : events_[i];
    bool got = v.str("name", e.name);
    got = v.f32("time", e.time) && got;
    if (got) addEvent(std::move(e.name), e.time);
  }
  v.endList();
  // Loading an animation asks for an update, which starts it when it starts
  // by itself.
  if (in) requestWorldUpdate();
}

void Animation::copyFieldsTo(WorldObject& copy) const {
  WorldObject::copyFieldsTo(copy);
  AnimationLock lock(lock_);
  auto& a = static_cast<Animation&>(copy);
  AnimationLock copyLock(a.lock_);
  a.autoStart_ = autoStart_;
  a.startTime_ = startTime_;
  a.animStart_ = animStart_;
  a.animEnd_ = animEnd_;
  a.loops_ = loops_;
  a.speed_ = speed_;
  a.bounce_ = bounce_;
  a.reverse_ = reverse_;
  a.events_ = events_;
  a.headerReady_ = headerReady_;
  for (const auto& c : channels_) {
    std::unique_ptr<WorldObject> channelCopy = c->clone();
    auto* cc = dynamic_cast<AnimationChannel*>(channelCopy.get());
    if (!cc) continue;
    channelCopy.release();
    std::unique_ptr<AnimationChannel> owned(cc);
    for (int i = 0; i < c->targetCount(); ++i) owned->addTarget(c->target(i));
    a.appendChannel(std::move(owned));
  }
}

}  // namespace kwm::scene
