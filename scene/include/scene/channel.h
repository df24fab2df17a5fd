// AnimationChannel: one property of every object in a target list, keyed over
// animation time.
//
// The owning animation applies a key time to each of its channels once per
// update: the channel finds the key segment around that time (starting from
// the segment it found last time, since playback mostly moves forward a
// little), interpolates its values and sets the property on its targets, from
// the last target to the first. Key times and values live in parallel arrays;
// a streamed animation inserts keys one by one while the update thread may be
// applying the channel, so key access and application hold the channel's own
// lock (taken after the world lock and the animation's lock).
//
// The kinds are in channel_kinds.h; each knows which objects it can animate
// and refuses other targets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/vec3.h"
#include "platform/types.h"
#include "scene/world_object.h"

namespace kwm::scene {

class Animation;

// Where a key time falls among ascending key times.
struct KeySegment {
  // The keys to interpolate between: to == from + 1 inside the keys, to ==
  // from before the first key and at or after the last.
  int from = 0;
  int to = 0;
  // (t - t_from) / (t_to - t_from), kept within 0..1.
  float fraction = 0.0f;
  // t is at or after the last key time.
  bool atEnd = false;

  friend bool operator==(const KeySegment&, const KeySegment&) = default;
};

// The segment of t among times[0..n-1] (n > 0): key 0 for t <= t0, the last
// key for t >= t(n-1), else the i with t_i <= t < t_(i+1). The search starts
// at `hint` when t is not before that key time, else at 0, and leaves the
// segment found in `hint`. Keys of equal time are passed over; times that are
// not ascending cannot make the search leave the array.
KeySegment findKeySegment(std::span<const float> times, float t, int& hint);

class AnimationChannel : public WorldObject {
 public:
  ~AnimationChannel() override;

  plat::HANDLE lockHandle() const { return lock_; }

  // The animation whose channel list holds this channel (set when it is
  // added there); not owned.
  Animation* owner() const { return owner_; }

  // --- Targets (not owned; a destroyed target reads as null) ---
  int targetCount() const { return static_cast<int>(targets_.size()); }
  WorldObject* target(int index) const;
  // Appends the target. Refused (false) for null, for an object this kind
  // cannot animate, and while the owning animation runs.
  bool addTarget(WorldObject* object);
  void clearTargets() { targets_.clear(); }
  virtual bool accepts(const WorldObject& object) const = 0;

  // --- Keys ---
  const std::vector<float>& keyTimes() const { return times_; }
  // Keys usable for evaluation: the times that have a value (a file may give
  // a value array of another length than the time array).
  int keyCount() const;
  // The time of the last usable key; empty without keys.
  std::optional<float> lastKeyTime() const;

  // Sets every target's property for key time t, from the last target to the
  // first, under the channel's lock; the owning animation calls it holding its
  // own lock. With no keys nothing happens. At or
  // after the last key the owning animation is told that the channel has
  // reached its end.
  void apply(float t);

  // Inserts one key of a streamed animation, keeping the keys ordered by time
  // (a key of an existing time goes after it): reads the value in this kind's
  // single-key encoding from `value` under the channel's lock. False, and
  // nothing inserted, when the value cannot be read.
  bool insertKey(float time, PayloadReader& value);
  // The kind's extra description in a streamed channel block (the vertex
  // indices of a vertex channel, the reference of a path channel); nothing for
  // the other kinds.
  virtual bool readStreamDescription(PayloadReader& in);
  // The writing counterparts, for the writer of streamed animation files:
  // the kind's extra description, and key `key`'s value in the single-key
  // encoding that insertKey reads (false, nothing written, outside the
  // usable keys).
  virtual void writeStreamDescription(PayloadWriter& out) const;
  bool writeStreamKey(int key, PayloadWriter& out) const;

  // The position that element `element` of this channel has at key time t,
  // for path channels that follow it; false for kinds without positions and
  // for an element they do not have.
  virtual bool elementPosition(float t, int element, Vec3& out) const;

  // Channel header (int32 n and n target refs, floatarray key times), then
  // the values in the kind's encoding. Targets that are not acceptable objects
  // are passed over. Read by hand, not through a field list: the key values
  // are each kind's own storage and encoding (readValues), and kwm-pack
  // checks them against the key count in its payload_schema.h.
  bool readPayload(PayloadReader& in, ObjectRefs& refs) override;
  void writePayload(PayloadWriter& out, const RefNumbering& refs) const override;

  // A copy of the keys and the kind's data without targets or owner (the form
  // in which applying an animation copies a channel).
  std::unique_ptr<WorldObject> clone() const override;

 protected:
  AnimationChannel();

  // Number of key values held.
  virtual int valueCount() const = 0;
  // Sets the targets' property for the segment of key time t; called under
  // the lock with from and to below keyCount().
  virtual void applySegment(const KeySegment& segment, float t) = 0;
  virtual bool readValues(PayloadReader& in) = 0;
  virtual void writeValues(PayloadWriter& out) const = 0;
  // Reads one value into position `at` (at most valueCount()).
  virtual bool insertValue(size_t at, PayloadReader& in) = 0;
  // Writes value `at` (below valueCount()) as insertValue reads it.
  virtual void writeValue(size_t at, PayloadWriter& out) const = 0;

  // The live targets from the last to the first.
  template <class F>
  void forEachTarget(F&& f) const {
    for (size_t i = targets_.size(); i-- > 0;)
      if (WorldObject* t = targets_[i].get()) f(*t);
  }

  void copyFieldsTo(WorldObject& copy) const override;

 private:
  friend class Animation;

  std::vector<ObjectRef<WorldObject>> targets_;
  std::vector<float> times_;
  int hint_ = 0;
  Animation* owner_ = nullptr;
  plat::HANDLE lock_;
};

}  // namespace kwm::scene
