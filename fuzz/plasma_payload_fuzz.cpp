// Reads a plasma image's payload from the input and makes its picture.
//
// Input: byte 0 caps both subdivisions at (byte 0 mod 8) so that a picture
// stays small enough to make on every run; the rest is the payload, copied to
// a heap block of exactly its size so that any overread is caught. Checked:
// what was read writes a payload that reads back to its end and writes the
// same bytes again (the values are then on the bytes' steps), and the picture
// made from whatever came in has its size and opaque pixels. Seeds: the
// examples' plasma records, cut by record_seed_corpus behind a byte of 6.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "fuzz_check.h"
#include "images/image_plasma.h"

namespace {

using namespace kwm;

class NoRefs final : public scene::ObjectRefs {
 public:
  scene::WorldObject* object(int32_t) override { return nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }
};

class NoNumbers final : public scene::RefNumbering {
 public:
  int32_t indexOf(const scene::WorldObject*) const override { return 0; }
};

std::vector<uint8_t> written(const images::ImagePlasma& p) {
  PayloadWriter out;
  p.writePayload(out, NoNumbers());
  return {out.bytes().begin(), out.bytes().end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int cap = data[0] % 8;
  const auto payload = std::make_unique<uint8_t[]>(size - 1);
  std::copy(data + 1, data + size, payload.get());
  NoRefs refs;

  images::ImagePlasma plasma;
  PayloadReader in(std::span<const uint8_t>(payload.get(), size - 1));
  static_cast<void>(plasma.readPayload(in, refs));

  const std::vector<uint8_t> first = written(plasma);
  images::ImagePlasma again;
  PayloadReader back(first);
  check(again.readPayload(back, refs) && back.remaining() == 0);
  check(written(again) == first);

  if (plasma.subdivHoriz() > cap) plasma.setSubdivHoriz(std::max(1, cap));
  if (plasma.subdivVert() > cap) plasma.setSubdivVert(std::max(1, cap));
  plasma.preparePixels();
  if (plasma.subdivHoriz() >= 1 && plasma.subdivVert() >= 1) {
    check(plasma.isAvailable());
    check(plasma.width() == 1 << plasma.subdivHoriz() && plasma.height() == 1 << plasma.subdivVert());
    check(plasma.opaque());
  } else {
    check(!plasma.isAvailable());
  }
  return 0;
}
