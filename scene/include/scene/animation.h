// Animation: plays a window of keyed data onto targets through its channels.
//
// Timing. One loop plays the key times from the animation start time to the
// animation end time (the window, D long) in D / speed world seconds. The time
// base is the world time at which loop 0 began; world time a lies in loop
// k = trunc(c) with c = (a - time base) / (D / speed), at the key time D (c -
// k) past the loop's starting end. A loop plays backwards when reverse XOR
// (bounce AND k odd). With loops > 0 the animation stops at the end of loop
// loops - 1; 0 means endless.
//
// States: stopped, running, paused (running and paused), and for a streamed
// animation not yet ready. start, stop, pause, unpause, the end of the last
// loop and auto-start (a stopped animation whose start time has come) move
// between them. Settings change only while stopped: their setters answer
// false and change nothing while the animation runs.
//
// Locks: every operation holds the animation's own lock (taken with the
// dispatching wait, inside the world lock that callers already hold); each
// channel's lock is taken inside it while the channel is applied. Events go
// to the world's AnimationListener, which queues them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/wide_string.h"
#include "platform/types.h"
#include "scene/world_object.h"

namespace kwm::scene {

class AnimationChannel;
class AnimationListener;

// A named time in animation seconds. "~" marks the end of the last span and
// is never reported.
struct AnimationEventMark {
  WideString name;
  float time = 0.0f;

  friend bool operator==(const AnimationEventMark&, const AnimationEventMark&) = default;
};

class Animation : public WorldObject {
 public:
  enum class State : int32_t { notReady = 0, stopped = 1, paused = 2, running = 3 };

  // Where a world time falls for the current settings.
  struct Position {
    // False when the window is empty (end <= start).
    bool valid = false;
    int32_t loop = 0;
    float keyTime = 0.0f;
    bool backward = false;
  };

  // Stopped, with an empty window 0..0 played at speed 1 once; a world file
  // or a copy sets every field.
  Animation();
  ~Animation() override;

  // Animations built by the factory are of kind 10; the streamed animation is
  // 65.
  ObjectKind kind() const override { return ObjectKind::animation; }

  plat::HANDLE lockHandle() const { return lock_; }

  // --- Control. `now` is the world time; the forms without it read the
  // world's clock (0 without a world). ---

  // Only when stopped: loop 0 begins at now; raises animationStart and
  // requests an update.
  bool start(float now);
  bool start();
  // Only when running (or paused): raises animationStop.
  bool stop(float now);
  bool stop();
  // Only when running and not paused: the position freezes at now.
  bool pause(float now);
  bool pause();
  // Only when paused: everything later moves by the time spent paused.
  bool unpause(float now);
  bool unpause();
  // Moves playback so that x world seconds have passed since loop 0 began
  // (the key time is then x times the speed into the window), at the next
  // update. Ignored for x < 0. Allowed in every state.
  void setUpdateTime(float x, float now);
  void setUpdateTime(float x);
  // Moves playback by d key seconds (forward for d > 0); nothing at speed 0.
  void adjustUpdateTime(float d);
  // The key time applied at the last update.
  float updateTime() const;

  State state() const;
  bool isRunning() const;
  bool isPaused() const;
  int32_t loopIndex() const;

  // --- Settings ---
  bool autoStart() const;
  // Turning it on requests an update, so that the start time is noticed.
  bool setAutoStart(bool b);
  float startTime() const;
  // Requests an update when auto-start is on.
  bool setStartTime(float s);
  float animStartTime() const;
  bool setAnimStartTime(float t);
  float animEndTime() const;
  bool setAnimEndTime(float t);
  float duration() const;
  // Sets the end time to start + d.
  bool setDuration(float d);
  int32_t loops() const;
  // Also sets the loop index back to 0.
  bool setLoops(int32_t n);
  // Negative while the animation runs in reverse.
  float speed() const;
  // A negative speed plays every loop backwards; the speed kept is |s|.
  bool setSpeed(float s);
  bool bounce() const;
  bool setBounce(bool b);
  bool reverse() const;

  // --- Channels and events ---
  // Appends the channel and makes this animation its owner; refused while
  // running.
  bool addChannel(std::unique_ptr<AnimationChannel> channel);
  int channelCount() const;
  // Null outside 0..channelCount()-1.
  AnimationChannel* channel(int index) const;
  // Releases every channel that has `target` among its targets, whatever the
  // state (a clipart drops the channels of the transforms it leaves out of
  // its sub-world); the others keep their order. The number released.
  int removeChannelsTargeting(const WorldObject& target);
  // Refused while running. The list is kept in ascending time (an event of a
  // time already listed goes after it), which the event walk relies on.
  bool addEvent(WideString name, float time);
  std::vector<AnimationEventMark> events() const;
  // The time of the first event with the name ("~" never matches).
  std::optional<float> eventTime(const WideString& name) const;
  // The next event's time minus that event's time; for the last event, the
  // window's end minus its time.
  std::optional<float> eventSpan(const WideString& name) const;

  // True for an animation read from the world file; a streamed animation's
  // header arrives later.
  bool headerReady() const;
  // Whether the data is usable; a streamed animation waits for its download.
  virtual bool isReady() const { return true; }

  // --- The per-frame steps, under the world lock on the update thread ---

  // Advances to world time t: auto-start, the position, the channels (from
  // the last to the first), end of the last loop, loop notices; asks for
  // another frame while playing.
  virtual void update(float t);
  // Reports the named events that playback passed since the last frame, in
  // playing order; runs right after update() with the same t. An event whose
  // world time equals t is reported by the next frame. A frame in which
  // playback was moved by setUpdateTime or adjustUpdateTime reports nothing
  // (a jump passes over events rather than playing them).
  virtual void fireEvents(float t);

  Position positionAt(float a) const;

  // A channel of this animation was applied at or after its last key.
  virtual void channelReachedEnd(AnimationChannel& channel);

  // Channels are adopted and bound in order. Reading requests an update.
  void visitFields(PayloadFields& v) override;

 protected:
  // Settings, events and copies of the channels with the same targets.
  void copyFieldsTo(WorldObject& copy) const override;

  // Fields 1 to 4, shared with the streamed animation. Written for a world
  // that is read back with its clock at 0: the start time is put on that
  // clock, and a playing animation is written as one that starts by itself
  // as long ago as it has been playing (see the definition).
  // The fields the streamed animation's record shares.
  void visitTiming(PayloadFields& v);

  void setHeaderReady(bool ready);
  // Appends a channel whatever the state: a stream delivers its channels
  // while the animation may already be playing.
  void appendChannel(std::unique_ptr<AnimationChannel> channel);
  // Releases every channel.
  void clearChannels();
  int channelIndexOf(const AnimationChannel* channel) const;
  // channel(index) for a caller that holds the animation's lock already (a
  // stream inserting keys at a high rate).
  AnimationChannel* channelWhileLocked(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= channels_.size()) return nullptr;
    return channels_[static_cast<size_t>(index)].get();
  }

  AnimationListener* listener() const;
  void requestWorldUpdate() const;
  float worldTime() const;

 private:
  // The start transition with a given time base.
  void begin(float timeBase);
  // The stop transition without the event.
  void halt(float now);
  void applyKeyTime(float keyTime);
  bool backwardLoop(int64_t loop) const;
  // Reports the events whose world time w lies in from <= w < until (w <=
  // until when `throughUntil`).
  void reportEvents(float from, float until, bool throughUntil);

  plat::HANDLE lock_;

  bool autoStart_ = false;
  float startTime_ = 0.0f;
  float animStart_ = 0.0f;
  float animEnd_ = 0.0f;
  int32_t loops_ = 1;
  float speed_ = 1.0f;
  bool bounce_ = false;
  bool reverse_ = false;
  float updateTime_ = 0.0f;
  std::vector<AnimationEventMark> events_;
  std::vector<std::unique_ptr<AnimationChannel>> channels_;

  float eventCheckTime_ = 0.0f;
  int32_t lastEvent_ = -1;
  bool running_ = false;
  bool paused_ = false;
  bool updateRequested_ = false;
  // updateRequested_ as the update of this frame found it, for fireEvents.
  bool movedThisFrame_ = false;
  int32_t loopIndex_ = 0;
  float timeBase_ = 0.0f;
  float pausedAt_ = 0.0f;
  bool headerReady_ = true;
};

}  // namespace kwm::scene
