// The natives of com/talvora/kwm22/BillBoardTransform.
#include "scene/billboard_transform.h"
#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "glue.h"

using namespace kwm::bridge;
using kwm::scene::BillBoardTransform;

namespace {

// Carries a billboard's settings between a script and the engine object; every call resolves its
// wrapper anew and no state is kept here. Plain settings go through readAs and changeAs, so a
// setter also asks for a redraw, and a wrapper that names no BillBoardTransform reads zero or
// changes nothing. The target is handled apart, because it is itself an engine object that has to
// be turned into a Java reference and back. Roll is multiplied by this factor, pi / 180, so 90
// degrees becomes about 1.5708.
constexpr float kRadiansPerDegree = 0.017453293f;

}  // namespace

extern "C" {

int32_t native_com_talvora_kwm22_BillBoardTransform_getBBType(JRIEnv* env, jref self) {
  return readAs<BillBoardTransform, int32_t>(env, self, [](BillBoardTransform& b) { return b.bbType(); });
}

// The number goes to the engine as given; this native posts no message for any value.
void native_com_talvora_kwm22_BillBoardTransform_setBBType(JRIEnv* env, jref self, int32_t type) {
  changeAs<BillBoardTransform>(env, self, [&](BillBoardTransform& b) { b.setBBType(type); });
}

int32_t native_com_talvora_kwm22_BillBoardTransform_getAxis(JRIEnv* env, jref self) {
  return readAs<BillBoardTransform, int32_t>(env, self, [](BillBoardTransform& b) { return b.axis(); });
}

void native_com_talvora_kwm22_BillBoardTransform_setAxis(JRIEnv* env, jref self, int32_t axis) {
  changeAs<BillBoardTransform>(env, self, [&](BillBoardTransform& b) { b.setAxis(axis); });
}

NPBool native_com_talvora_kwm22_BillBoardTransform_getFlip(JRIEnv* env, jref self) {
  return readAs<BillBoardTransform, NPBool>(env, self,
                                            [](BillBoardTransform& b) -> NPBool { return b.flip(); });
}

void native_com_talvora_kwm22_BillBoardTransform_setFlip(JRIEnv* env, jref self, NPBool flip) {
  changeAs<BillBoardTransform>(env, self, [&](BillBoardTransform& b) { b.setFlip(flip != 0); });
}

// Degrees, like every angle a script gives.
void native_com_talvora_kwm22_BillBoardTransform_setRoll(JRIEnv* env, jref self, float degrees) {
  changeAs<BillBoardTransform>(env, self,
                               [&](BillBoardTransform& b) { b.setRoll(degrees * kRadiansPerDegree); });
}

jref native_com_talvora_kwm22_BillBoardTransform_getTarget(JRIEnv* env, jref self) {
  Handout target;
  // Only the handout is taken under the lock. The Java reference is made after the work returns,
  // back on the script's thread, to which env belongs.
  withObjectAs<BillBoardTransform>(env, self, [&](BillBoardTransform& b) { target = handoutOf(b.target()); });
  return handOver(env, target);
}

void native_com_talvora_kwm22_BillBoardTransform_setTarget(JRIEnv* env, jref self, jref node) {
  // Null is refused with 111 before any lock is taken, so passing null does not clear the target.
  if (!node) {
    postMessage(env, kIllegalArgument, 111);
    return;
  }
  // A node that is gone or of another world is no target: nothing changes.
  const uint32_t handle = handleOf(env, node);
  withObjectAs<BillBoardTransform>(env, self, [&](BillBoardTransform& b) {
    // Looked up under the lock of the billboard's own world, so the node cannot go away between
    // this lookup and setTarget. The cast also turns away objects that are no SceneNode.
    auto* target = objectInWorldAs<kwm::scene::SceneNode>(handle, *b.world());
    if (!target) return;
    b.setTarget(target);
    // withObjectAs does not ask for a redraw by itself; asking here, past the early return, keeps
    // a rejected node from causing one.
    requestRedraw(b);
  });
}

NPBool native_com_talvora_kwm22_BillBoardTransform_getTrackCurrentCamera(JRIEnv* env, jref self) {
  return readAs<BillBoardTransform, NPBool>(
      env, self, [](BillBoardTransform& b) -> NPBool { return b.trackCurrentCamera(); });
}

// True drops the target first (the engine's rule), so the camera is found anew.
void native_com_talvora_kwm22_BillBoardTransform_setTrackCurrentCamera(JRIEnv* env, jref self, NPBool track) {
  changeAs<BillBoardTransform>(env, self,
                               [&](BillBoardTransform& b) { b.setTrackCurrentCamera(track != 0); });
}

NPBool native_com_talvora_kwm22_BillBoardTransform_getPaused(JRIEnv* env, jref self) {
  return readAs<BillBoardTransform, NPBool>(env, self,
                                            [](BillBoardTransform& b) -> NPBool { return b.paused(); });
}

// The redraw is requested on pausing as well as on resuming, even when the value stays the same.
void native_com_talvora_kwm22_BillBoardTransform_setPaused(JRIEnv* env, jref self, NPBool paused) {
  changeAs<BillBoardTransform>(env, self, [&](BillBoardTransform& b) { b.setPaused(paused != 0); });
}

}  // extern "C"
