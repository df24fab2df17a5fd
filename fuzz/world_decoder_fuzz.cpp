// Feeds arbitrary bytes to the world stream decoder in arbitrary chunkings.
//
// Input: the stream, then one byte that sets the chunk size (0: the whole
// stream at once, else that many bytes per consume call). The stream is
// decoded twice, with the fast path and byte by byte, into fresh worlds with
// every record class of the module registered and the loader tests' fixture
// classes (downloads, post-install actions, empty records) at the image kinds
// that have no class yet; both must agree on every result, and what was built
// must write as a container that decodes again. Seed corpus:
// bin/world_seed_corpus DIR (tests/loader).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "loader/host_world_decoder.h"
#include "loader/world_state_writer.h"
#include "loader_fixtures.h"
#include "loop/locks.h"
#include "scene/world.h"

namespace {

using namespace kwm;
using namespace kwm::loader;

void check(bool ok) {
  if (!ok) std::abort();
}

struct Outcome {
  bool consumed = true;
  bool finished = false;
  DecodeError error = DecodeError::none;
  std::size_t objects = 0;
  std::vector<uint8_t> rewritten;

  bool operator==(const Outcome&) const = default;
};

Outcome decode(std::span<const uint8_t> stream, std::size_t chunk, bool fastPath) {
  Outcome out;
  scene::World world;
  {
    HostWorldDecoder decoder(world, world.downloadTracker(), false, nullptr, fixtures::fixtureFactory());
    decoder.setFastPath(fastPath);
    for (std::size_t at = 0; at < stream.size() && out.consumed; at += chunk)
      out.consumed = decoder.consume(stream.subspan(at, std::min(chunk, stream.size() - at)));
    out.finished = decoder.finish();
    out.error = decoder.error();
    out.objects = decoder.state().objectTable.size();
    check(out.finished == (out.error == DecodeError::none));
  }
  if (out.finished) {
    loop::WorldLock lock(world.lockHandle());
    out.rewritten = WorldStateWriter(world).write();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fixtures::DownloadRecord::startLog().clear();
  fixtures::ActionRecord::actionLog().clear();
  const std::span<const uint8_t> stream(data, size - 1);
  const std::size_t chunk = data[size - 1] == 0 ? std::max<std::size_t>(stream.size(), 1) : data[size - 1];

  const Outcome fast = decode(stream, chunk, true);
  const Outcome slow = decode(stream, chunk, false);
  check(fast == slow);
  if (fast.finished) {
    // What the writer makes of a decoded world is a world file again.
    const Outcome again = decode(fast.rewritten, fast.rewritten.size(), true);
    check(again.finished);
  }
  return 0;
}
