// The natives of com/talvora/kwm22/ImageURL: a picture fetched from a URL.
#include "images/image_url.h"
#include "bridge/convert.h"
#include "bridge/peer.h"
#include "glue.h"
#include "scene/object_kind.h"

using namespace kwm::bridge;
using kwm::images::ImageURL;

extern "C" {

NPBool native_com_talvora_kwm22_ImageURL_getImportant(JRIEnv* env, jref self) {
  return readAs<ImageURL, NPBool>(env, self, [](ImageURL& image) { return image.important() ? 1 : 0; });
}

// The class's type code, the same for every wrapper of the class: no lock, no
// lookup.
int32_t native_com_talvora_kwm22_ImageURL_getType(JRIEnv*, jref) {
  return static_cast<int32_t>(kwm::scene::NodeType::imageUrl);
}

jref native_com_talvora_kwm22_ImageURL_getURL(JRIEnv* env, jref self) {
  kwm::WideString url;
  if (!withObjectAs<ImageURL>(env, self, [&](ImageURL& image) { url = image.url(); })) return nullptr;
  return javaFromWide(env, url);
}

NPBool native_com_talvora_kwm22_ImageURL_isAvailable(JRIEnv* env, jref self) {
  return readAs<ImageURL, NPBool>(env, self, [](ImageURL& image) { return image.isAvailable() ? 1 : 0; });
}

// The new download starts at once; the picture it brings is drawn when it has
// arrived and been decoded.
void native_com_talvora_kwm22_ImageURL_setURL(JRIEnv* env, jref self, jref url) {
  kwm::WideString source = wideFromJava(env, url);
  changeAs<ImageURL>(env, self, [&](ImageURL& image) { image.setURL(std::move(source)); });
}

}  // extern "C"
