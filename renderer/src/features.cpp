/*
 * Turns feature flags into a renderer request, tests whether an offer satisfies such a request,
 * and keeps the fixed table of named settings with their values.
 */
#include "renderer/features.h"

#ifndef KWM_RENDERER_MAX_DEVICE
#define KWM_RENDERER_MAX_DEVICE 2
#endif

namespace kwm::renderer {

RendererRequest interpretRequest(uint32_t flags, bool currentAntialiased) {
  RendererRequest r;
  // Software wins over every other bit: the request goes back untouched, with no device and
  // nothing required.
  if (flags & kFeatureSoftware) return r;
  if (flags & kFeatureDevice) {
    r.device = true;
  } else if (flags & kFeatureHardwareTnL) {
    r.device = true;
    // An antialiased picture must stay so, hence edge antialiasing joins the caller's own flags as
    // a requirement.
    r.required = flags | (currentAntialiased ? kFeatureEdgeAntialiasing : 0u);
  } else if (flags & kFeatureDeviceStrict) {
    r.device = true;
    r.required = flags;
  }
  // Bits outside the mask never count as requirements, whichever branch set them.
  r.required &= kFeatureRequirementMask;
  return r;
}

bool offerMeets(uint32_t offer, const RendererRequest& request) {
  // With nothing required, the software bit alone is enough; extra offered bits do no harm.
  return (offer & kFeatureSoftware) && (offer & request.required) == request.required;
}

const std::array<RendererSetting, kSettingCount>& rendererSettings() {
  static constexpr std::array<RendererSetting, kSettingCount> kTable = {{
      {0, "iDevice"},
      {KWM_RENDERER_MAX_DEVICE, "imaxDevice"},
      {0, "ForceSoftwareTnL"},
      {0, "ForceSoftwareTnLOnShift"},
      {16, "MinBppOpaqueTextures"},
      {32, "MaxBppOpaqueTextures"},
      {16, "MinBppTransparentTextures"},
      {32, "MaxBppTransparentTextures"},
      {2048, "MaxTextureWidth"},
      {2048, "MaxTextureHeight"},
      {0, "DisableTextureFilteringAtLoad"},
      {64, "DynamicVBSizeKB"},
      {0, "PremultipliedAlphaMode"},
      {0, "UseWindowsStretchBlt"},
      {0, "DisableParabolicRefCoords"},
      {0, "DisableRefmapOptimizations"},
  }};
  return kTable;
}

}  // namespace kwm::renderer
