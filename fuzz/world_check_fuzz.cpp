// Feeds arbitrary bytes to kwm-render's check of a world file, which runs the
// loader's decoder over them and puts its refusal into words from whatever
// state the decoder stopped in. The report must be one or the other: a whole
// world without a fault, or a fault with a message and a place inside the
// file (at its end for one that stopped short). Seed corpus: the world
// decoder's, bin/world_seed_corpus DIR (tests/loader).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "world_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kwm::render::WorldCheck check =
      kwm::render::checkWorld(std::string_view(reinterpret_cast<const char*>(data), size));
  if (check.whole != check.fault.empty()) std::abort();
  if (!check.whole && check.faultOffset > size) std::abort();
  return 0;
}
