/*
 * Carries an image's payload through loading, copying and saving as raw bytes, without
 * interpreting it. Object references inside are neither resolved nor renumbered.
 */
#include "images/kept_payload_image.h"

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"

namespace kwm::images {

using scene::ObjectKind;

bool KeptPayloadImage::isKeptPayloadKind(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::videoUrl:
      return true;
    default:
      return false;
  }
}

bool KeptPayloadImage::readPayload(PayloadReader& in, scene::ObjectRefs& refs) {
  static_cast<void>(refs);
  const std::span<const uint8_t> all = in.bytes();
  // Keeps only what lies beyond the cursor: at position 4 of 10 bytes, the last 6.
  payload_.assign(all.begin() + static_cast<std::ptrdiff_t>(in.position()), all.end());
  // Moves the cursor over what was taken; the reads cannot fail.
  for (std::size_t left = in.remaining(); left > 0; --left) {
    uint8_t byte = 0;
    in.readUint8(byte);
  }
  return true;
}

// Writes the kept bytes unchanged; an empty payload writes nothing.
void KeptPayloadImage::writePayload(PayloadWriter& out, const scene::RefNumbering& refs) const {
  static_cast<void>(refs);
  for (uint8_t byte : payload_) out.writeUint8(byte);
}

void KeptPayloadImage::copyFieldsTo(scene::WorldObject& copy) const {
  Image::copyFieldsTo(copy);
  static_cast<KeptPayloadImage&>(copy).payload_ = payload_;
}

}  // namespace kwm::images
