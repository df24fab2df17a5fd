#include "platform/resource.h"

namespace plat {

const ResourceEntry* findResource(const ResourceTable& table, uint32_t type, uint32_t id) {
  for (size_t i = 0; i < table.count; ++i) {
    const ResourceEntry& e = table.entries[i];
    if (e.type == type && e.id == id) return &e;
  }
  return nullptr;
}

}  // namespace plat
