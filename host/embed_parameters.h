// The embed element's parameters, as NPP_New receives them.
//
// Names are compared without regard to (ASCII) case, unknown names are
// ignored, and a name given twice is processed twice, in page order. A value
// that does not read as its parameter's type is ignored on its own; the
// parameters around it still count.
#pragma once

#include <cstdint>
#include <optional>

#include "core/color.h"
#include "core/vec3.h"
#include "renderer/view_override.h"

namespace kwm::host {

class WorldHost;

// True for "true" in any case, or when the value's leading decimal number, read
// as C's atol reads it (blanks, an optional sign, digits, anything after), is 1:
// "1", " 1", "+1" and "1abc" are true; "yes", "2", "-1" and "" are false.
bool parseEmbedBoolean(const char* value);

// "#RRGGBB": exactly 7 characters, '#' then six hexadecimal digits; each
// channel is its byte divided by 255. Anything else is no colour.
std::optional<ColorRGB> parseEmbedColour(const char* value);

// "none" in any case.
bool isEmbedNone(const char* value);

// A decimal integer of 0..4294967295, optionally preceded by blanks and '+',
// with nothing after its digits. Anything else is no size.
std::optional<uint32_t> parseEmbedDownloadSize(const char* value);
// A feature word: what parseEmbedDownloadSize reads, or "0x" and 1 to 8
// hexadecimal digits.
std::optional<uint32_t> parseEmbedFeatureWord(const char* value);

// The booleans, collected while the parameters are processed and applied by
// NPP_New afterwards (save state first, then transparent, then the zero-zero
// hack, then the renderer's antialiasing and dithering), so that their order
// among the other parameters does not matter.
struct EmbedFlags {
  bool saveState = false;
  bool transparent = false;
  bool disableZeroZeroHack = false;
  // The renderer's antialiasing and dithering as "Antialiased" and "Dithered"
  // give them, applied after the three above; absent, the renderer keeps its
  // own (off and on). They are what the scripts' setAntialiased and
  // setDithered set later, given a page without scripting (a headless one).
  std::optional<bool> antialiased;
  std::optional<bool> dithered;
  // "RendererFeatures": a renderer feature word (decimal, or hexadecimal after
  // "0x") that a headless page asks for once the world has started, as a
  // script's setRendererFeatures would; absent, the world's own word holds.
  std::optional<uint32_t> rendererFeatures;
  // The view a headless page sets in place of the world camera's:
  // "CameraPosition" and "CameraTarget" ("x,y,z"), "CameraUp" (the same,
  // default 0,1,0) and "CameraFov" (the vertical field of view in degrees).
  // A position without a target looks at the origin; a target or up alone
  // changes nothing; a field of view alone keeps the camera's eye.
  std::optional<Vec3> cameraPosition;
  std::optional<Vec3> cameraTarget;
  std::optional<Vec3> cameraUp;
  std::optional<float> cameraFov;
  // The override those give, if any.
  std::optional<renderer::ViewOverride> viewOverride() const;
};

// "x,y,z": three finite decimal numbers, commas between them, blanks around
// them allowed. Anything else is no vector.
std::optional<Vec3> parseEmbedVector(const char* value);
// A finite decimal number above 0 and below 180. Anything else is none.
std::optional<float> parseEmbedFieldOfView(const char* value);

// Processes the parameters in page order. The progress colours, "none" and
// "DownloadSize" act on the host at once (its operations 31 and 52 to 55); the
// booleans are only collected. A null list, a null name or a null value skips
// what it stands for.
EmbedFlags processEmbedParameters(WorldHost& host, int16_t count, const char* const* names,
                                  const char* const* values);

}  // namespace kwm::host
