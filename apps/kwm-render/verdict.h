// Whether the world loaded, as the browser side can tell after the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser/page.h"

namespace kwm::render {

enum class WorldState { started, loading, failed };

// "started", "loading" or "failed", as --stats says it.
const char* stateName(WorldState state);

struct Verdict {
  WorldState state = WorldState::started;
  std::string why;
};

// The module tells its browser nothing when it gives up on a world stream: it
// takes every byte and shows its error display instead of the world. What it
// does hand back is the world it shows, as the saved data of NPP_Destroy (the
// embed is given "SaveState"), once that world has started; before then it
// hands back nothing. When, after the whole world file and every download
// arrived, there is no saved data (or it is the progress world, from a module
// that still saves it), the world failed to load. The loader's decoder, run
// here on the file (world_check.h), says what failed and where. saved: the
// saved data; streamsDone: no stream was still open; file: the world file's
// bytes, null for a world fetched by URL; delivered: the bytes of it handed to
// the module; stream: the world stream's record once it has ended (null
// before), which says what a world by URL brought.
Verdict judge(const std::vector<uint8_t>& saved, bool streamsDone, const std::string* file,
              uint64_t delivered, const browser::StreamRecord* stream);

}  // namespace kwm::render
