// The natives of com/talvora/kwm22/Animation: an animation read from the
// world file or made by applyAnimation. The bodies are those it shares with
// AnimationURL (animation_natives.h).
#include <cstdint>

#include "animation_natives.h"
#include "glue.h"
#include "scene/animation.h"
#include "scene/object_kind.h"

using Shared = kwm::bridge::animation::Natives<kwm::scene::Animation>;

extern "C" {

// A constant of the class; no lock.
int32_t native_com_talvora_kwm22_Animation_getType(JRIEnv*, jref) {
  // Scripts see the numeric value of the engine's enumerator, so renumbering NodeType would change
  // what they get.
  return static_cast<int32_t>(kwm::scene::NodeType::animation);
}

// A NaN is dropped before anything is locked. A negative shift is passed on to the engine, while
// setUpdateTime ignores a negative time.
void native_com_talvora_kwm22_Animation_adjustUpdateTime(JRIEnv* env, jref self, float a0) {
  Shared::adjustUpdateTime(env, self, a0);
}
float native_com_talvora_kwm22_Animation_getAnimEndTime(JRIEnv* env, jref self) {
  return Shared::getAnimEndTime(env, self);
}
float native_com_talvora_kwm22_Animation_getAnimSpeed(JRIEnv* env, jref self) {
  return Shared::getAnimSpeed(env, self);
}
float native_com_talvora_kwm22_Animation_getAnimStartTime(JRIEnv* env, jref self) {
  return Shared::getAnimStartTime(env, self);
}
// Until headerReady() holds this posts 120 and returns 0, so a 0 alone does not tell "off" from
// "not known yet".
NPBool native_com_talvora_kwm22_Animation_getBounce(JRIEnv* env, jref self) {
  return Shared::getBounce(env, self);
}
float native_com_talvora_kwm22_Animation_getDuration(JRIEnv* env, jref self) {
  return Shared::getDuration(env, self);
}
// An unknown name posts 119 and gives 0; a wrapper that names no Animation gives 0 without a
// message.
float native_com_talvora_kwm22_Animation_getEventSpan(JRIEnv* env, jref self, jref name) {
  return Shared::getEventSpan(env, self, name);
}
float native_com_talvora_kwm22_Animation_getEventTime(JRIEnv* env, jref self, jref name) {
  return Shared::getEventTime(env, self, name);
}
int32_t native_com_talvora_kwm22_Animation_getLoops(JRIEnv* env, jref self) {
  return Shared::getLoops(env, self);
}
float native_com_talvora_kwm22_Animation_getStartTime(JRIEnv* env, jref self) {
  return Shared::getStartTime(env, self);
}
int32_t native_com_talvora_kwm22_Animation_getState(JRIEnv* env, jref self) {
  return Shared::getState(env, self);
}
float native_com_talvora_kwm22_Animation_getUpdateTime(JRIEnv* env, jref self) {
  return Shared::getUpdateTime(env, self);
}
NPBool native_com_talvora_kwm22_Animation_isAutoStart(JRIEnv* env, jref self) {
  return Shared::isAutoStart(env, self);
}
// The answer can be stale on return, as the lock is released by then. The setters therefore test
// isRunning() again under their own lock instead of relying on a script's earlier check.
NPBool native_com_talvora_kwm22_Animation_isRunning(JRIEnv* env, jref self) {
  return Shared::isRunning(env, self);
}
void native_com_talvora_kwm22_Animation_pause(JRIEnv* env, jref self) { Shared::pause(env, self); }
// Two refusals in order: -1 or a NaN posts 103 without locking, then a running animation posts
// 118. The header is not asked for.
void native_com_talvora_kwm22_Animation_setAnimEndTime(JRIEnv* env, jref self, float t) {
  Shared::setAnimEndTime(env, self, t);
}
// Only a running animation is refused here; unlike the times, a negative speed does not post 103.
void native_com_talvora_kwm22_Animation_setAnimSpeed(JRIEnv* env, jref self, float s) {
  Shared::setAnimSpeed(env, self, s);
}
void native_com_talvora_kwm22_Animation_setAnimStartTime(JRIEnv* env, jref self, float t) {
  Shared::setAnimStartTime(env, self, t);
}
// Any nonzero value turns it on. On a running animation whose header is also not ready, 118 is
// posted, as that test comes first.
void native_com_talvora_kwm22_Animation_setAutoStart(JRIEnv* env, jref self, NPBool on) {
  Shared::setAutoStart(env, self, on);
}
void native_com_talvora_kwm22_Animation_setBounce(JRIEnv* env, jref self, NPBool on) {
  Shared::setBounce(env, self, on);
}
void native_com_talvora_kwm22_Animation_setDuration(JRIEnv* env, jref self, float d) {
  Shared::setDuration(env, self, d);
}
// 0 is accepted and -1 posts 103 before the lock is taken.
void native_com_talvora_kwm22_Animation_setLoops(JRIEnv* env, jref self, int32_t n) {
  Shared::setLoops(env, self, n);
}
void native_com_talvora_kwm22_Animation_setStartTime(JRIEnv* env, jref self, float t) {
  Shared::setStartTime(env, self, t);
}
// Allowed while the animation runs, unlike setStartTime, and followed by a redraw request.
void native_com_talvora_kwm22_Animation_setUpdateTime(JRIEnv* env, jref self, float t) {
  Shared::setUpdateTime(env, self, t);
}
// A redraw is requested only when the engine's start() answers true.
void native_com_talvora_kwm22_Animation_start(JRIEnv* env, jref self) { Shared::start(env, self); }
void native_com_talvora_kwm22_Animation_stop(JRIEnv* env, jref self) { Shared::stop(env, self); }
void native_com_talvora_kwm22_Animation_unpause(JRIEnv* env, jref self) { Shared::unpause(env, self); }
}  // extern "C"
