// A text image's record payload (tag 67) read as the decoder reads it, which
// renders it, then changed through its setters.
//
// Input: byte 0 picks the follow-up (bit 0: a style, alignment and
// anti-alias taken from bytes 1..3 are set after reading, in range or not);
// the rest is the payload, copied to a heap block of exactly its size so
// that any overread is caught. Checked: the properties stay within their
// ranges whatever came in; a rendered image holds exactly width x height
// pixels within the size bound; what was read writes a payload that reads
// back, to its end, into an image writing the same bytes and drawing the
// same pixels. Records asking for pictures wider or higher than 256 pixels
// or fonts above 96 are left out (below). Seeds: the examples' text records
// (fuzz/seed.sh).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "fuzz_check.h"
#include "images/image_text.h"
#include "scene/scene_node.h"
#include "scene/world_object.h"

namespace {

using namespace kwm;
using images::ImageText;

class NoRefs final : public scene::ObjectRefs {
 public:
  scene::WorldObject* object(int32_t) override { return nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }
};
class NoNumbers final : public scene::RefNumbering {
 public:
  int32_t indexOf(const scene::WorldObject*) const override { return 0; }
};

void checkImage(const ImageText& t) {
  check(t.style() >= 0 && t.style() <= 15);
  check(t.textAlignment() >= 0 && t.textAlignment() <= 8);
  check(t.antiAlias() == 1 || t.antiAlias() == 2 || t.antiAlias() == 4);
  check(t.fontSize() >= 0 && t.imageWidth() >= 0 && t.imageHeight() >= 0);
  check(t.foregroundOpacity() >= 0.0f && t.foregroundOpacity() <= 1.0f);
  check(t.backgroundOpacity() >= 0.0f && t.backgroundOpacity() <= 1.0f);
  if (!t.isAvailable()) return;
  check(t.width() >= 0 && t.width() <= ImageText::kMaxImageSide);
  check(t.height() >= 0 && t.height() <= ImageText::kMaxImageSide);
  check(t.pixels().size() == static_cast<size_t>(t.width()) * static_cast<size_t>(t.height()) * 4);
}

std::vector<uint8_t> write(const ImageText& t) {
  PayloadWriter out;
  t.writePayload(out, NoNumbers());
  return {out.bytes().begin(), out.bytes().end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  std::vector<uint8_t> payload(data + 1, data + size);
  auto block = std::make_unique<uint8_t[]>(payload.size());
  if (!payload.empty()) std::memcpy(block.get(), payload.data(), payload.size());

  NoRefs refs;
  // The fuzzer's own limit on the work per input: a few bytes can ask for a
  // 1024 x 1024 picture at 4 x 4 samples (the engine's bound), which takes
  // long enough under the sanitizers to slow the search to a crawl, so
  // records asking for big pictures or fonts are left out. Read once while
  // blocked, which renders nothing, to see what the record asks for.
  {
    ImageText probe;
    probe.blockCache(true);
    PayloadReader peek(std::span<const uint8_t>(block.get(), payload.size()));
    probe.readPayload(peek, refs);
    if (probe.imageWidth() > 256 || probe.imageHeight() > 256 || probe.fontSize() > 96) return 0;
  }
  ImageText image;
  PayloadReader in(std::span<const uint8_t>(block.get(), payload.size()));
  image.readPayload(in, refs);
  checkImage(image);

  const std::vector<uint8_t> written = write(image);
  ImageText again;
  PayloadReader back(written);
  check(again.readPayload(back, refs));
  check(back.atEnd());
  check(write(again) == written);
  checkImage(again);
  check(again.isAvailable() == image.isAvailable());
  check(again.width() == image.width() && again.height() == image.height());
  check(
      std::equal(again.pixels().begin(), again.pixels().end(), image.pixels().begin(), image.pixels().end()));

  if ((flags & 1) && payload.size() >= 3) {
    image.blockCache(true);
    image.setStyle(static_cast<int8_t>(payload[0]));
    image.setTextAlignment(static_cast<int8_t>(payload[1]));
    image.setAntiAlias(static_cast<int8_t>(payload[2]));
    image.blockCache(false);
    checkImage(image);
  }
  return 0;
}
