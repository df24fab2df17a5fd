// The natives of com/talvora/kwm22/AnimationURL: an animation whose channels
// and keys stream from a file of its own. What it shares with Animation is
// in animation_natives.h; the settings of the stream's header (auto-start,
// start time, loops, bounce) answer IllegalStateException 120 until the
// header has arrived. Its own natives read the download: the source, its
// importance, readiness (enough keys to play) and completeness.
#include <cstdint>

#include "animation_natives.h"
#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "glue.h"
#include "scene/animation_url.h"
#include "scene/object_kind.h"

using kwm::scene::AnimationURL;
using Shared = kwm::bridge::animation::Natives<AnimationURL>;
using namespace kwm::bridge;

extern "C" {

// A constant of the class; no lock.
int32_t native_com_talvora_kwm22_AnimationURL_getType(JRIEnv*, jref) {
  return static_cast<int32_t>(kwm::scene::NodeType::animationUrl);
}

jref native_com_talvora_kwm22_AnimationURL_getURL(JRIEnv* env, jref self) {
  kwm::WideString url;
  if (!withObjectAs<AnimationURL>(env, self, [&](AnimationURL& a) { url = a.url(); })) return nullptr;
  return javaFromWide(env, url);
}

// Replaces the source and starts loading it at once: the stream starts over
// (no header, no channels) and the animation is not ready until the new
// file's keys have come. Refused while the animation runs. A download that
// cannot start leaves the animation with the new source and nothing loaded,
// as a failed transfer does.
void native_com_talvora_kwm22_AnimationURL_setURL(JRIEnv* env, jref self, jref url) {
  kwm::WideString source = wideFromJava(env, url);
  Rejection rejection;
  withObjectAs<AnimationURL>(env, self, [&](AnimationURL& a) {
    if (a.isRunning()) {
      rejection.set(kIllegalArgument, animation::kWhileRunning);
      return;
    }
    a.setURL(std::move(source));
    requestRedraw(a);
  });
  rejection.post(env);
}

float native_com_talvora_kwm22_AnimationURL_getPreload(JRIEnv* env, jref self) {
  return readAs<AnimationURL, float>(env, self, [](AnimationURL& a) { return a.preload(); });
}

NPBool native_com_talvora_kwm22_AnimationURL_getImportant(JRIEnv* env, jref self) {
  return readAs<AnimationURL, NPBool>(env, self,
                                      [](AnimationURL& a) { return animation::npBool(a.important()); });
}

NPBool native_com_talvora_kwm22_AnimationURL_getReady(JRIEnv* env, jref self) {
  return readAs<AnimationURL, NPBool>(env, self,
                                      [](AnimationURL& a) { return animation::npBool(a.isReady()); });
}

NPBool native_com_talvora_kwm22_AnimationURL_getComplete(JRIEnv* env, jref self) {
  return readAs<AnimationURL, NPBool>(env, self,
                                      [](AnimationURL& a) { return animation::npBool(a.complete()); });
}

void native_com_talvora_kwm22_AnimationURL_adjustUpdateTime(JRIEnv* env, jref self, float a0) {
  Shared::adjustUpdateTime(env, self, a0);
}
float native_com_talvora_kwm22_AnimationURL_getAnimEndTime(JRIEnv* env, jref self) {
  return Shared::getAnimEndTime(env, self);
}
float native_com_talvora_kwm22_AnimationURL_getAnimSpeed(JRIEnv* env, jref self) {
  return Shared::getAnimSpeed(env, self);
}
float native_com_talvora_kwm22_AnimationURL_getAnimStartTime(JRIEnv* env, jref self) {
  return Shared::getAnimStartTime(env, self);
}
NPBool native_com_talvora_kwm22_AnimationURL_getBounce(JRIEnv* env, jref self) {
  return Shared::getBounce(env, self);
}
float native_com_talvora_kwm22_AnimationURL_getDuration(JRIEnv* env, jref self) {
  return Shared::getDuration(env, self);
}
float native_com_talvora_kwm22_AnimationURL_getEventSpan(JRIEnv* env, jref self, jref name) {
  return Shared::getEventSpan(env, self, name);
}
float native_com_talvora_kwm22_AnimationURL_getEventTime(JRIEnv* env, jref self, jref name) {
  return Shared::getEventTime(env, self, name);
}
int32_t native_com_talvora_kwm22_AnimationURL_getLoops(JRIEnv* env, jref self) {
  return Shared::getLoops(env, self);
}
float native_com_talvora_kwm22_AnimationURL_getStartTime(JRIEnv* env, jref self) {
  return Shared::getStartTime(env, self);
}
int32_t native_com_talvora_kwm22_AnimationURL_getState(JRIEnv* env, jref self) {
  return Shared::getState(env, self);
}
float native_com_talvora_kwm22_AnimationURL_getUpdateTime(JRIEnv* env, jref self) {
  return Shared::getUpdateTime(env, self);
}
NPBool native_com_talvora_kwm22_AnimationURL_isAutoStart(JRIEnv* env, jref self) {
  return Shared::isAutoStart(env, self);
}
NPBool native_com_talvora_kwm22_AnimationURL_isRunning(JRIEnv* env, jref self) {
  return Shared::isRunning(env, self);
}
void native_com_talvora_kwm22_AnimationURL_pause(JRIEnv* env, jref self) { Shared::pause(env, self); }
void native_com_talvora_kwm22_AnimationURL_setAnimEndTime(JRIEnv* env, jref self, float t) {
  Shared::setAnimEndTime(env, self, t);
}
void native_com_talvora_kwm22_AnimationURL_setAnimSpeed(JRIEnv* env, jref self, float s) {
  Shared::setAnimSpeed(env, self, s);
}
void native_com_talvora_kwm22_AnimationURL_setAnimStartTime(JRIEnv* env, jref self, float t) {
  Shared::setAnimStartTime(env, self, t);
}
void native_com_talvora_kwm22_AnimationURL_setAutoStart(JRIEnv* env, jref self, NPBool on) {
  Shared::setAutoStart(env, self, on);
}
void native_com_talvora_kwm22_AnimationURL_setBounce(JRIEnv* env, jref self, NPBool on) {
  Shared::setBounce(env, self, on);
}
void native_com_talvora_kwm22_AnimationURL_setDuration(JRIEnv* env, jref self, float d) {
  Shared::setDuration(env, self, d);
}
void native_com_talvora_kwm22_AnimationURL_setLoops(JRIEnv* env, jref self, int32_t n) {
  Shared::setLoops(env, self, n);
}
void native_com_talvora_kwm22_AnimationURL_setStartTime(JRIEnv* env, jref self, float t) {
  Shared::setStartTime(env, self, t);
}
void native_com_talvora_kwm22_AnimationURL_setUpdateTime(JRIEnv* env, jref self, float t) {
  Shared::setUpdateTime(env, self, t);
}
void native_com_talvora_kwm22_AnimationURL_start(JRIEnv* env, jref self) { Shared::start(env, self); }
void native_com_talvora_kwm22_AnimationURL_stop(JRIEnv* env, jref self) { Shared::stop(env, self); }
void native_com_talvora_kwm22_AnimationURL_unpause(JRIEnv* env, jref self) { Shared::unpause(env, self); }
}  // extern "C"
