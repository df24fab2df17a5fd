// The natives of com/talvora/kwm22/Clipart: the clipart's download.
#include "scene/clipart.h"

#include "bridge/convert.h"
#include "bridge/peer.h"
#include "glue.h"

using namespace kwm::bridge;
using kwm::scene::Clipart;

extern "C" {

NPBool native_com_talvora_kwm22_Clipart_getImportant(JRIEnv* env, jref self) {
  return readAs<Clipart, bool>(env, self, [](Clipart& clipart) { return clipart.important(); }) ? 1 : 0;
}

jref native_com_talvora_kwm22_Clipart_getURL(JRIEnv* env, jref self) {
  kwm::WideString url;
  if (!withObjectAs<Clipart>(env, self, [&](Clipart& clipart) { url = clipart.url(); })) return nullptr;
  return javaFromWide(env, url);
}

NPBool native_com_talvora_kwm22_Clipart_isAvailable(JRIEnv* env, jref self) {
  return readAs<Clipart, bool>(env, self, [](Clipart& clipart) { return clipart.isAvailable(); }) ? 1 : 0;
}

// Drops what the previous URL brought and starts loading the new one; the
// content shows when it has arrived.
void native_com_talvora_kwm22_Clipart_setURL(JRIEnv* env, jref self, jref url) {
  kwm::WideString wanted = wideFromJava(env, url);
  changeAs<Clipart>(env, self, [&](Clipart& clipart) { clipart.setURL(std::move(wanted)); });
}

}  // extern "C"
