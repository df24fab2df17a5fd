// Saved state read back at NPP_New: the bytes a page kept from an earlier
// visit, handed to a new instance whose embed says "SaveState", as the module
// gets them from a browser. The block is allocated to exactly its size so that
// any read past the end is caught.
//
// Checked: NPP_New accepts the instance whatever the bytes, NPP_Destroy saves
// a state or none without fault, and a state the module saved restores into
// a new instance that saves a state again. Seed: the examples' worlds and the
// loader's world fixtures (fuzz/seed.sh).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_check.h"
#include "host_harness.h"

namespace {

// A new instance given `bytes` as its saved data; returns what it saves.
NPSavedData* visit(const uint8_t* bytes, size_t size) {
  NPPluginFuncs& module = kwm::fuzzing::attachedModule();
  NPP_t npp{};
  char name[] = "SaveState";
  char value[] = "true";
  char* argn[] = {name};
  char* argv[] = {value};
  auto* saved = static_cast<NPSavedData*>(std::malloc(sizeof(NPSavedData)));
  saved->len = static_cast<int32_t>(size);
  saved->buf = std::malloc(size ? size : 1);
  if (size) std::memcpy(saved->buf, bytes, size);
  char mime[] = "application/vnd.talvora.kwm22";
  // The module takes the saved data (it frees it) because the embed asks for it.
  check(module.newp(mime, &npp, NP_EMBED, 1, argn, argv, saved) == NPERR_NO_ERROR);
  NPSavedData* again = nullptr;
  check(module.destroy(&npp, &again) == NPERR_NO_ERROR);
  if (again) check(again->buf != nullptr && again->len > 0);
  return again;
}

void release(NPSavedData* saved) {
  if (!saved) return;
  std::free(saved->buf);
  std::free(saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  NPSavedData* saved = visit(data, size);
  if (saved) {
    NPSavedData* again = visit(static_cast<const uint8_t*>(saved->buf), static_cast<size_t>(saved->len));
    check(again != nullptr);
    release(again);
  }
  release(saved);
  return 0;
}
