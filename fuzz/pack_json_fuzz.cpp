// kwm-pack's description reader and builder on arbitrary text: the JSON is
// read as the tool reads a scene file, then packed into a world container.
//
// Checked: the only refusal is a PackError with the data-error code and a
// message (the JSON path or the reader's byte position); a container that was
// packed lists without a refusal and decodes into a whole world with the
// module's record classes. Seed: the examples' descriptions (fuzz/seed.sh).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "images/register.h"
#include "loader/host_world_decoder.h"
#include "loader/record_factory.h"
#include "pack.h"
#include "scene/world.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kwm;
  static const bool registered = (loader::registerRecordClasses(), images::registerImageClasses(), true);
  static_cast<void>(registered);
  const std::vector<uint8_t> text(data, data + size);
  std::vector<uint8_t> file;
  try {
    const nlohmann::json description = pack::parseDescription(text, "fuzz.json");
    pack::PackOptions options;
    options.compress = size % 2;
    file = pack::packScene(description, options);
  } catch (const pack::PackError& e) {
    check(e.code() == pack::kExitDataError && std::string(e.what()).size() > 0);
    return 0;
  }
  try {
    check(!pack::dumpWorld(file).empty());
  } catch (const pack::PackError&) {
    check(false);
  }
  scene::World world;
  loader::HostWorldDecoder decoder(world, world.downloadTracker(), true, nullptr, scene::objectFactory());
  check(decoder.consume(file.data(), file.size()));
  check(decoder.finish());
  return 0;
}
