// Binary resources compiled into a module.
//
// The build turns files (some of them made at build time) into byte arrays in
// the module, each under a numeric type and id, as a module's resources are
// found on the original system. See kwm_embed_resources in cmake/Kwm.cmake.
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

}  // namespace plat
