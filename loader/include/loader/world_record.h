// WorldRecord: the payload of the end record (tag 255), which files the
// decoded objects in the world's lists and carries the world's settings.
//
// Layout: int32 n, n image refs; int32 n, n material refs; ref background
// root; ref scene root; int32 n, n animation refs; ref current camera; float32
// maximum frame rate; int32 renderer feature flags; int32 n, n strings; and,
// only when the world has one, string base path.
//
// The base path is what a world's relative URLs resolve against: the folder
// of the URL it was loaded from. A world streamed from its URL learns it when
// its stream opens; saved state is read back in NPP_New, before any stream
// and before the downloads it starts, so the writer carries the base along.
// Without it a restored world would resolve against an empty base, and a
// world outside the page's folder would lose its pictures on the next visit.
// A record without the field (every authored world file) reads as it always
// did, and a reader that knows nothing of the field passes over it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/wide_string.h"
#include "scene/world.h"
#include "scene/world_object.h"

namespace kwm {
class PayloadReader;
class PayloadWriter;
}  // namespace kwm

namespace kwm::loader {

class ObjectTable;

struct WorldRecord {
  std::vector<int32_t> images;
  std::vector<int32_t> materials;
  int32_t backgroundRoot = 0;
  int32_t sceneRoot = 0;
  std::vector<int32_t> animations;
  int32_t camera = 0;
  float maxFrameRate = 10.0f;
  int32_t rendererFeatures = 0;
  std::vector<WideString> texts;
  // Empty: not in the record.
  WideString basePath;

  // False when the payload ends before the last field or a count cannot be
  // met by the bytes left; the fields read until then keep their values.
  bool read(PayloadReader& in);
  void write(PayloadWriter& out) const;

  friend bool operator==(const WorldRecord&, const WorldRecord&) = default;
};

// The record that describes a world's current lists and settings, each object
// numbered as the writer numbered it (0 for one not written). List entries the
// writer did not write are left out of the lists. The caller holds the world
// lock.
WorldRecord describeWorld(scene::World& world, const scene::RefNumbering& numbering);

// Files the objects the record names into the world, which the caller has
// cleared and whose lock it holds, and applies the settings. Each entry takes
// its object from the table only when the object is of the kind the entry
// expects and no group or earlier entry took it; any other ref reads as none
// and the entry is passed over:
//   images: the image kinds (7, 8, 9, 60, 63, 67); materials: kind 6;
//   animations: an Animation of kind 10 or 65; roots: any scene node not yet
//   placed in a tree; camera: a node of the camera kind (referenced, not taken).
// The content stamp is computed from the record's payload bytes.
void applyWorldRecord(const WorldRecord& record, std::span<const uint8_t> payload, ObjectTable& table,
                      scene::World& world);

}  // namespace kwm::loader
