#include "scene/channel.h"

#include <algorithm>
#include <optional>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "loop/locks.h"
#include "platform/sync.h"
#include "scene/animation.h"

namespace kwm::scene {
namespace {

using ChannelLock = loop::ScopedMutexLock;

constexpr size_t kRefBytes = 4;

}  // namespace

KeySegment findKeySegment(std::span<const float> times, float t, int& hint) {
  const int n = static_cast<int>(times.size());
  // Written as negations so that a NaN time (t or a key's) lands at an end
  // key instead of in the search.
  if (!(t > times[0])) return {0, 0, 0.0f, false};
  if (n == 1 || !(t < times[static_cast<size_t>(n - 1)])) return {n - 1, n - 1, 0.0f, true};
  // Here n >= 2 and t0 < t < t(n-1), so the search ends at n - 2 at the latest.
  int i = hint >= 0 && hint < n - 1 && t >= times[static_cast<size_t>(hint)] ? hint : 0;
  while (i < n - 2 && !(t < times[static_cast<size_t>(i + 1)])) ++i;
  hint = i;
  const float t0 = times[static_cast<size_t>(i)];
  const float span = times[static_cast<size_t>(i + 1)] - t0;
  const float f = span > 0.0f ? std::clamp((t - t0) / span, 0.0f, 1.0f) : 0.0f;
  return {i, i + 1, f, false};
}

AnimationChannel::AnimationChannel() : lock_(plat::CreateMutexA(nullptr, plat::FALSE, nullptr)) {}

AnimationChannel::~AnimationChannel() { plat::CloseHandle(lock_); }

WorldObject* AnimationChannel::target(int index) const {
  ChannelLock lock(lock_);
  if (index < 0 || static_cast<size_t>(index) >= targets_.size()) return nullptr;
  return targets_[static_cast<size_t>(index)].get();
}

bool AnimationChannel::addTarget(WorldObject* object) {
  if (!object || !accepts(*object)) return false;
  // Held across the check, so the animation cannot start in between.
  std::optional<ChannelLock> ownerLock;
  if (owner_) {
    ownerLock.emplace(owner_->lockHandle());
    if (owner_->isRunning()) return false;
  }
  ChannelLock lock(lock_);
  targets_.emplace_back(object);
  return true;
}

int AnimationChannel::keyCount() const {
  ChannelLock lock(lock_);
  return std::min(static_cast<int>(times_.size()), valueCount());
}

std::optional<float> AnimationChannel::lastKeyTime() const {
  ChannelLock lock(lock_);
  const int n = std::min(static_cast<int>(times_.size()), valueCount());
  if (n == 0) return std::nullopt;
  return times_[static_cast<size_t>(n - 1)];
}

void AnimationChannel::apply(float t) {
  ChannelLock lock(lock_);
  const int n = std::min(static_cast<int>(times_.size()), valueCount());
  if (n == 0) return;
  const KeySegment s =
      findKeySegment(std::span<const float>(times_.data(), static_cast<size_t>(n)), t, hint_);
  applySegment(s, t);
  if (s.atEnd && owner_) owner_->channelReachedEnd(*this);
}

bool AnimationChannel::insertKey(float time, PayloadReader& value) {
  ChannelLock lock(lock_);
  // Streams mostly bring keys in time order: the end is checked first, with
  // the result upper_bound would give.
  const auto at =
      times_.empty() || time >= times_.back()
          ? times_.size()
          : static_cast<size_t>(std::upper_bound(times_.begin(), times_.end(), time) - times_.begin());
  // A time array longer than the values (a malformed file) keeps the new key
  // paired with the value inserted for it.
  const size_t valueAt = std::min(at, static_cast<size_t>(valueCount()));
  if (!insertValue(valueAt, value)) return false;
  times_.insert(times_.begin() + static_cast<std::ptrdiff_t>(valueAt), time);
  hint_ = 0;
  return true;
}

bool AnimationChannel::readStreamDescription(PayloadReader& in) { return !in.failed(); }

void AnimationChannel::writeStreamDescription(PayloadWriter& out) const { static_cast<void>(out); }

bool AnimationChannel::writeStreamKey(int key, PayloadWriter& out) const {
  ChannelLock lock(lock_);
  if (key < 0 || key >= keyCount()) return false;
  writeValue(static_cast<size_t>(key), out);
  return true;
}

bool AnimationChannel::elementPosition(float t, int element, Vec3& out) const {
  static_cast<void>(t);
  static_cast<void>(element);
  static_cast<void>(out);
  return false;
}

bool AnimationChannel::readPayload(PayloadReader& in, ObjectRefs& refs) {
  ChannelLock lock(lock_);
  uint32_t count = 0;
  if (!in.readCount(count, kRefBytes)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t ref = 0;
    if (!in.readRef(ref)) return false;
    addTarget(refs.object(ref));
  }
  if (!in.readFloatArray(times_)) return false;
  hint_ = 0;
  return readValues(in) && !in.failed();
}

void AnimationChannel::writePayload(PayloadWriter& out, const RefNumbering& refs) const {
  ChannelLock lock(lock_);
  // Every target slot is written, a destroyed or unnumbered one as none, which
  // reading passes over.
  out.writeInt32(static_cast<int32_t>(targets_.size()));
  for (const ObjectRef<WorldObject>& t : targets_) out.writeRef(refs.indexOf(t.get()));
  out.writeFloatArray(times_);
  writeValues(out);
}

std::unique_ptr<WorldObject> AnimationChannel::clone() const { return WorldObject::clone(); }

void AnimationChannel::copyFieldsTo(WorldObject& copy) const {
  WorldObject::copyFieldsTo(copy);
  static_cast<AnimationChannel&>(copy).times_ = times_;
}

}  // namespace kwm::scene
