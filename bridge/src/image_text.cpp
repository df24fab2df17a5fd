// The natives of com/talvora/kwm22/ImageText: a string rendered into a
// picture. Every accepted setter renders at once (unless the page holds the
// image with blockCache) and asks for a redraw.
#include <cstdint>

#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "glue.h"
#include "images/image_text.h"
#include "scene/object_kind.h"

using namespace kwm::bridge;
using kwm::images::ImageText;

namespace {

// Posts `id` unless `ok`; true when the call is refused.
bool refuse(JRIEnv* env, bool ok, uint32_t id) {
  // The flag states what is accepted, the opposite sense of a test for an error: a caller passes
  // size >= 0, not size < 0.
  if (ok) return false;
  postMessage(env, kIllegalArgument, id);
  return true;
}

// Fixes the class to ImageText so that a getter names only its result type, which it must do
// because R appears in no argument.
template <typename R, typename Read>
R read(JRIEnv* env, jref self, Read&& get) {
  return readAs<ImageText, R>(env, self, get);
}

// The setters' counterpart of read(). The callback's result is not used, so a bad argument has to
// be turned away by refuse() before this is called.
template <typename Change>
void change(JRIEnv* env, jref self, Change&& set) {
  changeAs<ImageText>(env, self, set);
}

// Shared by the two string getters, which differ only in the member function they pass. Null means
// that no image was found; an image with an empty string still goes through javaFromWide.
jref readString(JRIEnv* env, jref self, const kwm::WideString& (ImageText::*get)() const) {
  kwm::WideString text;
  // The getter returns a reference into the image, so the string is copied while the image is
  // held. The Java string is then made from the copy, after the lock has been let go, and a
  // setText on another thread cannot disturb it.
  if (!withObjectAs<ImageText>(env, self, [&](ImageText& image) { text = (image.*get)(); })) return nullptr;
  return javaFromWide(env, text);
}

}  // namespace

extern "C" {

void native_com_talvora_kwm22_ImageText_blockCache(JRIEnv* env, jref self, NPBool block) {
  change(env, self, [&](ImageText& image) { image.blockCache(block != 0); });
}

jref native_com_talvora_kwm22_ImageText_getText(JRIEnv* env, jref self) {
  return readString(env, self, &ImageText::text);
}

void native_com_talvora_kwm22_ImageText_setText(JRIEnv* env, jref self, jref text) {
  // Converted before the image is looked up, so the script's environment is not needed while the
  // world is locked.
  kwm::WideString value = wideFromJava(env, text);
  // The callback holds value by reference and empties it, so it can be run only once; value must
  // not be read after this line.
  change(env, self, [&](ImageText& image) { image.setText(std::move(value)); });
}

jref native_com_talvora_kwm22_ImageText_getFontName(JRIEnv* env, jref self) {
  return readString(env, self, &ImageText::fontName);
}

void native_com_talvora_kwm22_ImageText_setFontName(JRIEnv* env, jref self, jref name) {
  kwm::WideString value = wideFromJava(env, name);
  change(env, self, [&](ImageText& image) { image.setFontName(std::move(value)); });
}

int32_t native_com_talvora_kwm22_ImageText_getFontSize(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](ImageText& image) { return image.fontSize(); });
}

// 0 draws at the default size.
void native_com_talvora_kwm22_ImageText_setFontSize(JRIEnv* env, jref self, int32_t size) {
  // Size -1 is refused with 102, while 0 passes.
  if (refuse(env, size >= 0, 102)) return;
  change(env, self, [&](ImageText& image) { image.setFontSize(size); });
}

int32_t native_com_talvora_kwm22_ImageText_getImageWidth(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](ImageText& image) { return image.imageWidth(); });
}

int32_t native_com_talvora_kwm22_ImageText_getImageHeight(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](ImageText& image) { return image.imageHeight(); });
}

// A script sets a fixed size above 0; the automatic size (0) comes only from
// the world file.
void native_com_talvora_kwm22_ImageText_setImageWidth(JRIEnv* env, jref self, int32_t width) {
  // The test is > 0, not >= 0 as for the font size: 0 posts 103 and 1 is the smallest width that
  // passes.
  if (refuse(env, width > 0, 103)) return;
  change(env, self, [&](ImageText& image) { image.setImageWidth(width); });
}

void native_com_talvora_kwm22_ImageText_setImageHeight(JRIEnv* env, jref self, int32_t height) {
  // Same limit and same message as the width, so 103 alone does not say which of the two was
  // wrong.
  if (refuse(env, height > 0, 103)) return;
  change(env, self, [&](ImageText& image) { image.setImageHeight(height); });
}

int32_t native_com_talvora_kwm22_ImageText_getStyle(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](ImageText& image) { return image.style(); });
}

void native_com_talvora_kwm22_ImageText_setStyle(JRIEnv* env, jref self, int32_t style) {
  // acceptsStyle is static and needs no image, so the refusal is settled before any lock. Style,
  // alignment and anti-alias factor all answer with 101.
  if (refuse(env, ImageText::acceptsStyle(style), 101)) return;
  change(env, self, [&](ImageText& image) { image.setStyle(style); });
}

int32_t native_com_talvora_kwm22_ImageText_getTextAlignment(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](ImageText& image) { return image.textAlignment(); });
}

void native_com_talvora_kwm22_ImageText_setTextAlignment(JRIEnv* env, jref self, int32_t alignment) {
  // The accepted values are kept in ImageText, next to the code that uses them; a new alignment is
  // added there and not here.
  if (refuse(env, ImageText::acceptsAlignment(alignment), 101)) return;
  change(env, self, [&](ImageText& image) { image.setTextAlignment(alignment); });
}

int32_t native_com_talvora_kwm22_ImageText_getAntiAlias(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](ImageText& image) { return image.antiAlias(); });
}

void native_com_talvora_kwm22_ImageText_setAntiAlias(JRIEnv* env, jref self, int32_t factor) {
  // A factor outside the accepted set is refused, not rounded to the nearest one, so the old
  // factor stays in force.
  if (refuse(env, ImageText::acceptsAntiAlias(factor), 101)) return;
  change(env, self, [&](ImageText& image) { image.setAntiAlias(factor); });
}

// Any character set: it goes to the font as it is.
int32_t native_com_talvora_kwm22_ImageText_getCharSet(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](ImageText& image) { return image.charSet(); });
}

void native_com_talvora_kwm22_ImageText_setCharSet(JRIEnv* env, jref self, int32_t charSet) {
  change(env, self, [&](ImageText& image) { image.setCharSet(charSet); });
}

int32_t native_com_talvora_kwm22_ImageText_getColor(JRIEnv* env, jref self) {
  // The colour is packed into an int inside the callback, so no reference to the image's colour
  // outlives the lock.
  return read<int32_t>(env, self, [](ImageText& image) { return intFromColour(image.color()); });
}

void native_com_talvora_kwm22_ImageText_setColor(JRIEnv* env, jref self, int32_t colour) {
  // Every int is taken as a colour; there is no refusal here.
  change(env, self, [&](ImageText& image) { image.setColor(colourFromInt(colour)); });
}

// The opacities are clamped to 0..1 by the image, without an exception.
float native_com_talvora_kwm22_ImageText_getForegroundOpacity(JRIEnv* env, jref self) {
  return read<float>(env, self, [](ImageText& image) { return image.foregroundOpacity(); });
}

void native_com_talvora_kwm22_ImageText_setForegroundOpacity(JRIEnv* env, jref self, float opacity) {
  // Because of the clamp a script can read back another number than it set: 1.5 is kept as 1 and
  // -0.5 as 0.
  change(env, self, [&](ImageText& image) { image.setForegroundOpacity(opacity); });
}

float native_com_talvora_kwm22_ImageText_getBackgroundOpacity(JRIEnv* env, jref self) {
  return read<float>(env, self, [](ImageText& image) { return image.backgroundOpacity(); });
}

void native_com_talvora_kwm22_ImageText_setBackgroundOpacity(JRIEnv* env, jref self, float opacity) {
  change(env, self, [&](ImageText& image) { image.setBackgroundOpacity(opacity); });
}

int32_t native_com_talvora_kwm22_ImageText_getType(JRIEnv*, jref) {
  // Fixed for the class, so the answer needs neither the lock nor a living image.
  return static_cast<int32_t>(kwm::scene::NodeType::imageText);
}

NPBool native_com_talvora_kwm22_ImageText_isAvailable(JRIEnv* env, jref self) {
  // Only asks. Unlike the plasma's isAvailable, it prepares nothing first, since the setters have
  // already rendered unless blockCache holds the image.
  return read<NPBool>(env, self, [](ImageText& image) { return image.isAvailable() ? 1 : 0; });
}

}  // extern "C"
