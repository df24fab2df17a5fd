// KeptPayloadImage: the video image (60) until it gets its player.
//
// A world that holds one of them still loads: the record becomes an image in
// the world's list, found by name like any other, that keeps its payload bytes
// exactly as they came and writes them back unchanged, so saved state loses
// nothing of it. It makes no pixels: it is never available, so a material that
// names it as a map draws as with no map and a label that shows it draws
// nothing. Its payload is not interpreted, so no download starts for it.
//
// When a kind's own class lands, its registration replaces this one for that
// tag; nothing else refers to this class.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "scene/image.h"

namespace kwm::images {

class KeptPayloadImage final : public scene::Image {
 public:
  // `kind` is one of the kinds above (isKeptPayloadKind).
  explicit KeptPayloadImage(scene::ObjectKind kind) : kind_(kind) {}

  static bool isKeptPayloadKind(scene::ObjectKind kind);

  scene::ObjectKind kind() const override { return kind_; }

  // Takes every byte of the payload, of any length (a capture's is empty).
  bool readPayload(PayloadReader& in, scene::ObjectRefs& refs) override;
  // The bytes read, unchanged.
  void writePayload(PayloadWriter& out, const scene::RefNumbering& refs) const override;

  std::span<const uint8_t> payload() const { return payload_; }

 protected:
  void copyFieldsTo(scene::WorldObject& copy) const override;

 private:
  scene::ObjectKind kind_;
  std::vector<uint8_t> payload_;
};

}  // namespace kwm::images
