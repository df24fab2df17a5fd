// kwm-pack --dump's listing on arbitrary bytes. The input is copied to a heap
// block of exactly its size so that any read past the end is caught.
//
// Checked: a listing, or a PackError with the data-error code whose message
// gives the byte offset of the fault within the file, for both listings (a
// world's and a streamed animation file's). Seed: the examples' worlds and
// animation file and the loader's world fixtures (fuzz/seed.sh).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "pack.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kwm::pack;
  const std::vector<uint8_t> file(data, data + size);
  // Both listings take any bytes: the world's, and the streamed animation
  // file's that --dump picks for a KWA10 magic.
  for (auto* dump : {&dumpWorld, &dumpAnimationStream}) {
    try {
      check(!dump(file).empty());
    } catch (const PackError& e) {
      check(e.code() == kExitDataError);
      const std::string message = e.what();
      check(message.find("offset") != std::string::npos || message.find("byte") != std::string::npos);
    }
  }
  return 0;
}
