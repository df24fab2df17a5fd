// The natives of com/talvora/kwm22/LODGeneralTransform.
#include "bridge/convert.h"
#include "bridge/peer.h"
#include "glue.h"
#include "scene/lod_transform.h"

using namespace kwm::bridge;
using kwm::scene::LODGeneralTransform;

extern "C" {

float native_com_talvora_kwm22_LODGeneralTransform_getLODScale(JRIEnv* env, jref self) {
  return readAs<LODGeneralTransform, float>(env, self, [](LODGeneralTransform& t) { return t.lodScale(); });
}

void native_com_talvora_kwm22_LODGeneralTransform_setLODScale(JRIEnv* env, jref self, float scale) {
  changeAs<LODGeneralTransform>(env, self, [&](LODGeneralTransform& t) { t.setLodScale(scale); });
}

// The child chosen for drawing when the frame was last drawn, or null.
jref native_com_talvora_kwm22_LODGeneralTransform_getCurrentLOD(JRIEnv* env, jref self) {
  Handout current;
  withObjectAs<LODGeneralTransform>(env, self,
                                    [&](LODGeneralTransform& t) { current = handoutOf(t.currentLod()); });
  return handOver(env, current);
}

}  // extern "C"
