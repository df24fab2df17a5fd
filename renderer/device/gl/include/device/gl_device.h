// GlDevice: the DevicePlatform on OpenGL, through an EGL context without a
// window surface (the surfaceless platform, or the default display with a
// pbuffer-capable configuration).
//
// The render target is a framebuffer object (a colour texture and a depth
// renderbuffer); a device context of the target is a memory surface that the
// frame is read back into, and whatever the caller drew into that surface is
// written back when the context is released. Screen-space vertices are drawn
// with perspective-correct interpolation by handing GL (x, y, z, 1) / rhw.
// The texture stages become texture-environment combiners.
//
// The device type follows the GL renderer: a software rasteriser (llvmpipe,
// softpipe, swrast) offers only the emulated type "RGB"; any other renderer
// the two hardware types. So on a machine without a GPU the built-in settings,
// which try only hardware types, keep the software renderer.
//
// GL contexts belong to one thread at a time, while a renderer is called
// from the update thread and the browser's thread in turn: every operation
// runs on a thread of the device's own, which holds the context for life.
#pragma once

#include <memory>
#include <string>

#include "device/device_platform.h"

namespace kwm::device {

// A new OpenGL device; it fails (and the renderer made on it is unusable)
// where no EGL display or context can be made.
std::unique_ptr<DevicePlatform> makeGlDevice();

// Whether an OpenGL context can be made here, and the GL renderer's name (or
// why not).
bool glDeviceAvailable(std::string* rendererOrReason);

}  // namespace kwm::device
