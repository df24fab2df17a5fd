// Binary resources compiled into a module.
//
// The build turns files (some of them made at build time) into byte arrays in
// the module, each under a numeric type and id, as a module's resources are
// found on a Win32-style system. See kwm_embed_resources in cmake/Kwm.cmake.
#pragma once

#include "platform/types.h"

namespace plat {

struct ResourceEntry {
  uint32_t type;
  uint32_t id;
  const uint8_t* data;
  size_t size;
};

struct ResourceTable {
  const ResourceEntry* entries;
  size_t count;
};

// The entry of that type and id, or null.
KWM_PLATFORM_API const ResourceEntry* findResource(const ResourceTable& table, uint32_t type, uint32_t id);

// Cursor resources: the hot spot (x, then y, little-endian 16-bit words), then
// a 1-bit bitmap header (40 bytes or more) whose height counts both planes, its
// colour table (2 entries when it says 0), the XOR plane and the AND plane,
// each bottom row first with rows padded to 32 bits. A pixel is black (AND 0,
// colour black), white (AND 0, colour not black), the screen (AND 1, black) or
// the screen inverted (AND 1, not black).
constexpr uint32_t RT_CURSOR = 1;

// A new cursor from a cursor resource's bytes, which the caller destroys with
// DestroyCursor. Null for bytes that are not a cursor resource: too short for
// what their header says, not 1 bit per pixel, compressed, an odd or negative
// height, a side outside 1..256, a hot spot outside the picture.
KWM_PLATFORM_API HCURSOR createCursorFromResource(const void* data, size_t size);
// The cursor resource of that id in the table, made as createCursorFromResource
// makes it; null when there is none or it is not a cursor. (Unlike the shared
// cursors a system's LoadCursor hands out, each call makes a cursor of its own.)
KWM_PLATFORM_API HCURSOR loadCursorResource(const ResourceTable& table, uint32_t id);

}  // namespace plat
