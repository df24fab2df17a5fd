// The WebAssembly build has no OpenGL device: a worker of the page has no GL
// context of its own to draw with. makeGlDevice answers none, which the
// device renderer treats as a device that cannot be made, so every world
// stays on the software renderer, as on a system without the library.
#include "device/gl_device.h"

namespace kwm::device {

std::unique_ptr<DevicePlatform> makeGlDevice() { return nullptr; }

bool glDeviceAvailable(std::string* rendererOrReason) {
  if (rendererOrReason) *rendererOrReason = "no OpenGL in the WebAssembly build";
  return false;
}

}  // namespace kwm::device
