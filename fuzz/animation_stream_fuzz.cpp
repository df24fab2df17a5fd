// Feeds arbitrary bytes to the streamed animation decoder in arbitrary
// chunkings.
//
// Input: the file, then one byte that sets the chunk size (0: the whole file
// at once, else that many bytes per consume call). The file is decoded twice,
// with the fast path and byte by byte, into streamed animations of a small
// world that holds some of the targets the fixtures name; both must agree on
// every result and on everything the animation holds afterwards (header,
// events, channels with their targets and keys), and a second run of
// bindDeferredTargets must change nothing. Seed corpus:
// bin/animation_seed_corpus DIR (tests/loader).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "animation_stream_fixtures.h"

namespace {

using namespace kwm;
using namespace kwm::loader;

void check(bool ok) {
  if (!ok) std::abort();
}

struct Outcome {
  bool consumed = true;
  bool finished = false;
  StreamError error = StreamError::none;
  std::string animation;

  bool operator==(const Outcome&) const = default;
};

Outcome decode(std::span<const uint8_t> file, std::size_t chunk, bool fastPath, bool bindAtOnce) {
  Outcome out;
  fixtures::Stage stage;
  auto animation = stage.animation();
  {
    AnimationStreamDecoder decoder(*animation, bindAtOnce);
    decoder.setFastPath(fastPath);
    for (std::size_t at = 0; at < file.size() && out.consumed; at += chunk)
      out.consumed = decoder.consume(file.data() + at, std::min(chunk, file.size() - at));
    out.finished = decoder.finish();
    out.error = decoder.error();
    check(out.finished == (out.error == StreamError::none));
    check(!out.consumed || decoder.error() == StreamError::none || decoder.error() == StreamError::truncated);
    decoder.bindDeferredTargets();
    const std::string bound = fixtures::dump(*animation);
    decoder.bindDeferredTargets();
    check(fixtures::dump(*animation) == bound);
  }
  out.animation = fixtures::dump(*animation);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> file(data, size - 1);
  const uint8_t last = data[size - 1];
  const std::size_t chunk = last == 0 ? std::max<std::size_t>(file.size(), 1) : last;
  // Binding at once or after the install gives the same animation in the end.
  const Outcome fast = decode(file, chunk, true, true);
  const Outcome slow = decode(file, chunk, false, false);
  check(fast == slow);
  return 0;
}
