// WorldStateWriter: writes a world, in its current state, as a world
// container that the decoder reads back.
//
// The saved state handed to the browser is written uncompressed; the
// authoring tool writes the same container compressed. Order: the header;
// each image, then each material, in list order; the background tree, then
// the scene tree, each node after the trees of its children (first to last);
// for each animation in list order, its channels (tag 10 only) and then the
// animation; the end record with the world record. Only what the lists reach
// is written. A ref to an object that is not written before the object that
// names it (a billboard target in a later branch, a camera outside the trees)
// is written as 0 and reads back as none. Objects whose kind is no file kind
// (nodes built by code) are not written, nor refs to them.
//
// What a clipart loaded is not the world's own: the clipart's children and the
// images, materials and animations it added to the world's lists are written
// neither as records nor in the world record. The clipart record itself (its
// URL) is written, and reading it back loads the content again; writing the
// content as well would add a copy of it on every save and restore.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "codec/payload_writer.h"
#include "loader/container.h"
#include "scene/world.h"
#include "scene/world_object.h"

namespace kwm::loader {

class WorldStateWriter final : private scene::RefNumbering {
 public:
  // Not owned; the caller holds the world lock while write() runs.
  explicit WorldStateWriter(scene::World& world);

  // The whole container. Compressed bodies are one zlib stream at `level`
  // (zlib's 0..9, or -1 for its default). Empty only when zlib fails.
  std::vector<uint8_t> write(Compression compression = Compression::none, int level = -1);

 private:
  int32_t indexOf(const scene::WorldObject* object) const override;
  void writeRecord(const scene::WorldObject& object);
  // Children before their parent, without recursion: a file can nest nodes
  // deeper than a thread's stack would allow.
  void writeTree(const scene::SceneNode* root);
  // Fills contentOfCliparts_ from every clipart in the trees.
  void collectClipartContent();
  void writeEndRecord();
  void writeHeader(uint8_t tag, const WideString& name, uint32_t payloadLength);

  scene::World& world_;
  std::vector<uint8_t> body_;
  // Slot 0 is null, so positions are the reader's object-table indices.
  std::vector<const scene::WorldObject*> written_;
  std::unordered_map<const scene::WorldObject*, int32_t> positions_;
  // The images, materials and animations that cliparts added to the lists.
  std::unordered_set<const scene::WorldObject*> contentOfCliparts_;
  PayloadWriter payload_;
};

}  // namespace kwm::loader
