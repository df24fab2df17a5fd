// A window message private to the module and the programs that host it: a
// host's user setting the view (a viewer's orbit, a renderer's camera
// options) in place of the world camera's. It carries no addresses: each
// message sets one number of the view, and the last one applies them.
//
//   wParam: the field (ViewField); lParam: the value, a float's 32 bits
//   (an on/off field: 0 or 1). A non-finite value leaves its field as it is.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/window.h"

namespace plat {

inline constexpr UINT WM_KWM_VIEW = WM_USER + 0x122;

enum class ViewField : uint32_t {
  eyeX,
  eyeY,
  eyeZ,  // an eye of its own, looking at the target
  targetX,
  targetY,
  targetZ,
  upX,
  upY,
  upZ,
  fovDegrees,  // 0: the camera's zoom
  yaw,
  pitch,
  dolly,
  panX,
  panY,    // the orbit about the pivot
  hasEye,  // 1: the eye above counts; 0: the camera's own
  apply,   // 1: the fields set so far become the view; 0: the camera's own view again
  count
};

inline LPARAM viewValue(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return static_cast<LPARAM>(bits);
}

inline float viewValueOf(LPARAM lParam) {
  const auto bits = static_cast<uint32_t>(lParam);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace plat
