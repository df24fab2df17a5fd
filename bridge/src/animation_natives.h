// The natives that Animation and AnimationURL share, written once over the
// engine class of the wrapper (scene::Animation or scene::AnimationURL): the
// Java classes declare each of them on both, and a wrapper of either class
// reaches only an object of its own.
//
// Order of the refusals: a plain argument out of range (a negative time or
// loop count) before anything is locked; under the lock, a running animation
// (118), then a streamed animation whose header has not arrived (120, an
// IllegalStateException: the value is not known yet rather than wrong). A
// NaN is no time of 0 or more and is refused like a negative one.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "platform/jri.h"
#include "scene/animation.h"

namespace kwm::bridge::animation {

inline constexpr uint32_t kNotNegative = 103;
inline constexpr uint32_t kWhileRunning = 118;
inline constexpr uint32_t kNoSuchEvent = 119;
inline constexpr uint32_t kNoHeader = 120;

inline NPBool npBool(bool b) { return b ? 1 : 0; }

inline bool notNegative(JRIEnv* env, float value) {
  if (value >= 0.0f) return true;
  postMessage(env, kIllegalArgument, kNotNegative);
  return false;
}

// A setting that can change only while the animation is stopped: set(a)
// answers whether it stored the value (false while running, which is posted
// as 118). With `needsHeader`, a streamed animation whose header has not
// arrived refuses it with 120.
template <typename T, typename Set>
void setWhileStopped(JRIEnv* env, jref self, bool needsHeader, Set&& set) {
  Rejection rejection;
  withObjectAs<T>(env, self, [&](T& a) {
    if (a.isRunning()) {
      rejection.set(kIllegalArgument, kWhileRunning);
    } else if (needsHeader && !a.headerReady()) {
      rejection.set(kIllegalState, kNoHeader);
    } else if (!set(a)) {
      rejection.set(kIllegalArgument, kWhileRunning);
    }
  });
  rejection.post(env);
}

// A setting read from the stream's header: 120 until it has arrived.
template <typename T, typename R, typename Read>
R readHeaderValue(JRIEnv* env, jref self, Read&& read) {
  R value{};
  Rejection rejection;
  withObjectAs<T>(env, self, [&](T& a) {
    if (a.headerReady())
      value = read(a);
    else
      rejection.set(kIllegalState, kNoHeader);
  });
  rejection.post(env);
  return value;
}

// A control call (start, stop, pause, unpause, moving playback): the picture
// moves from the next frame. A call the state does not allow (start while
// running) does nothing and is not an error.
template <typename T, typename Control>
void control(JRIEnv* env, jref self, Control&& work) {
  withObjectAs<T>(env, self, [&](T& a) {
    if (work(a)) requestRedraw(a);
  });
}

// getEventTime, getEventSpan: 119 and 0 for a name no event has ("~" never
// matches; a null name reads as empty, which no event has either).
template <typename T>
float eventValue(JRIEnv* env, jref self, jref name, bool span) {
  const WideString wanted = wideFromJava(env, name);
  std::optional<float> value;
  const bool found =
      withObjectAs<T>(env, self, [&](T& a) { value = span ? a.eventSpan(wanted) : a.eventTime(wanted); });
  if (found && !value) postMessage(env, kIllegalArgument, kNoSuchEvent);
  return value.value_or(0.0f);
}

template <typename T>
struct Natives {
  static void start(JRIEnv* env, jref self) {
    control<T>(env, self, [](T& a) { return a.start(); });
  }
  static void stop(JRIEnv* env, jref self) {
    control<T>(env, self, [](T& a) { return a.stop(); });
  }
  static void pause(JRIEnv* env, jref self) {
    control<T>(env, self, [](T& a) { return a.pause(); });
  }
  static void unpause(JRIEnv* env, jref self) {
    control<T>(env, self, [](T& a) { return a.unpause(); });
  }
  static NPBool isRunning(JRIEnv* env, jref self) {
    return readAs<T, NPBool>(env, self, [](T& a) { return npBool(a.isRunning()); });
  }
  static int32_t getState(JRIEnv* env, jref self) {
    return readAs<T, int32_t>(env, self, [](T& a) { return static_cast<int32_t>(a.state()); });
  }

  static NPBool isAutoStart(JRIEnv* env, jref self) {
    return readHeaderValue<T, NPBool>(env, self, [](T& a) { return npBool(a.autoStart()); });
  }
  static void setAutoStart(JRIEnv* env, jref self, NPBool on) {
    setWhileStopped<T>(env, self, true, [&](T& a) { return a.setAutoStart(on != 0); });
  }
  static float getStartTime(JRIEnv* env, jref self) {
    return readHeaderValue<T, float>(env, self, [](T& a) { return a.startTime(); });
  }
  static void setStartTime(JRIEnv* env, jref self, float t) {
    if (!notNegative(env, t)) return;
    setWhileStopped<T>(env, self, true, [&](T& a) { return a.setStartTime(t); });
  }
  static int32_t getLoops(JRIEnv* env, jref self) {
    return readHeaderValue<T, int32_t>(env, self, [](T& a) { return a.loops(); });
  }
  static void setLoops(JRIEnv* env, jref self, int32_t n) {
    if (n < 0) {
      postMessage(env, kIllegalArgument, kNotNegative);
      return;
    }
    setWhileStopped<T>(env, self, true, [&](T& a) { return a.setLoops(n); });
  }
  static NPBool getBounce(JRIEnv* env, jref self) {
    return readHeaderValue<T, NPBool>(env, self, [](T& a) { return npBool(a.bounce()); });
  }
  static void setBounce(JRIEnv* env, jref self, NPBool on) {
    setWhileStopped<T>(env, self, true, [&](T& a) { return a.setBounce(on != 0); });
  }

  static float getAnimStartTime(JRIEnv* env, jref self) {
    return readAs<T, float>(env, self, [](T& a) { return a.animStartTime(); });
  }
  static void setAnimStartTime(JRIEnv* env, jref self, float t) {
    if (!notNegative(env, t)) return;
    setWhileStopped<T>(env, self, false, [&](T& a) { return a.setAnimStartTime(t); });
  }
  static float getAnimEndTime(JRIEnv* env, jref self) {
    return readAs<T, float>(env, self, [](T& a) { return a.animEndTime(); });
  }
  static void setAnimEndTime(JRIEnv* env, jref self, float t) {
    if (!notNegative(env, t)) return;
    setWhileStopped<T>(env, self, false, [&](T& a) { return a.setAnimEndTime(t); });
  }
  static float getDuration(JRIEnv* env, jref self) {
    return readAs<T, float>(env, self, [](T& a) { return a.duration(); });
  }
  static void setDuration(JRIEnv* env, jref self, float d) {
    if (!notNegative(env, d)) return;
    setWhileStopped<T>(env, self, false, [&](T& a) { return a.setDuration(d); });
  }
  static float getAnimSpeed(JRIEnv* env, jref self) {
    return readAs<T, float>(env, self, [](T& a) { return a.speed(); });
  }
  static void setAnimSpeed(JRIEnv* env, jref self, float s) {
    setWhileStopped<T>(env, self, false, [&](T& a) { return a.setSpeed(s); });
  }

  static float getUpdateTime(JRIEnv* env, jref self) {
    return readAs<T, float>(env, self, [](T& a) { return a.updateTime(); });
  }
  // A negative time is ignored (no message), as the engine ignores it; so is
  // a NaN, which would leave playback without a time base to come back from.
  static void setUpdateTime(JRIEnv* env, jref self, float t) {
    if (!(t >= 0.0f)) return;
    control<T>(env, self, [&](T& a) {
      a.setUpdateTime(t);
      return true;
    });
  }
  static void adjustUpdateTime(JRIEnv* env, jref self, float d) {
    if (std::isnan(d)) return;
    control<T>(env, self, [&](T& a) {
      a.adjustUpdateTime(d);
      return true;
    });
  }

  static float getEventTime(JRIEnv* env, jref self, jref name) {
    return eventValue<T>(env, self, name, false);
  }
  static float getEventSpan(JRIEnv* env, jref self, jref name) {
    return eventValue<T>(env, self, name, true);
  }
};

}  // namespace kwm::bridge::animation
