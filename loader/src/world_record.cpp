/*
 * Encodes and decodes the record that describes the world as a whole, and carries its values
 * between file and world. When saving, describeWorld gathers lists and settings, with objects as
 * numbers, and write() lays them out. When loading, read() parses the same layout and
 * applyWorldRecord moves the numbered objects out of the ObjectTable into the world. No field is
 * labelled, so read() and write() must keep the same order.
 */
#include "loader/world_record.h"

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "loader/object_table.h"
#include "scene/animation.h"

namespace kwm::loader {
namespace {

using scene::ObjectKind;
using scene::WorldList;
using scene::WorldObject;

// The smallest encoding of one element of each list: a ref, a string's 0 unit.
constexpr std::size_t kRefBytes = 4;
constexpr std::size_t kMinStringBytes = 2;

// out is replaced only after every reference has been read, so a failure leaves the old list in
// place.
bool readRefList(PayloadReader& in, std::vector<int32_t>& out) {
  uint32_t count = 0;
  if (!in.readCount(count, kRefBytes)) return false;
  std::vector<int32_t> refs(count);
  for (int32_t& ref : refs)
    if (!in.readRef(ref)) return false;
  out = std::move(refs);
  return true;
}

void writeRefList(PayloadWriter& out, const std::vector<int32_t>& refs) {
  out.writeInt32(static_cast<int32_t>(refs.size()));
  for (int32_t ref : refs) out.writeRef(ref);
}

// A kind that has no KindInfo belongs to no list.
bool isListedAs(const WorldObject& object, WorldList list) {
  const scene::KindInfo* info = scene::kindInfo(object.kind());
  return info && info->list == list;
}

}  // namespace

// Fields are filled as they are read, so after false the record may be part old and part new and
// should not be applied.
bool WorldRecord::read(PayloadReader& in) {
  if (!readRefList(in, images) || !readRefList(in, materials)) return false;
  if (!in.readRef(backgroundRoot) || !in.readRef(sceneRoot)) return false;
  if (!readRefList(in, animations)) return false;
  if (!in.readRef(camera) || !in.readFloat32(maxFrameRate) || !in.readInt32(rendererFeatures)) return false;
  uint32_t count = 0;
  if (!in.readCount(count, kMinStringBytes)) return false;
  std::vector<WideString> strings(count);
  for (WideString& s : strings)
    if (!in.readString(s)) return false;
  texts = std::move(strings);
  // write() leaves out an empty base path, so a payload that ends here is complete, and basePath
  // keeps the value it had.
  if (in.atEnd()) return true;
  WideString base;
  if (!in.readString(base)) return false;
  basePath = std::move(base);
  return true;
}

void WorldRecord::write(PayloadWriter& out) const {
  writeRefList(out, images);
  writeRefList(out, materials);
  out.writeRef(backgroundRoot);
  out.writeRef(sceneRoot);
  writeRefList(out, animations);
  out.writeRef(camera);
  out.writeFloat32(maxFrameRate);
  out.writeInt32(rendererFeatures);
  out.writeInt32(static_cast<int32_t>(texts.size()));
  for (const WideString& s : texts) out.writeString(s);
  if (!basePath.empty()) out.writeString(basePath);
}

// Needs the numbering finished: an object without a number comes out as 0, which drops it from a
// list but stays in the single references as "none".
WorldRecord describeWorld(scene::World& world, const scene::RefNumbering& numbering) {
  WorldRecord record;
  // An entry that was not written (a clipart's content) is not listed.
  const auto listWritten = [&numbering](std::vector<int32_t>& out, const scene::WorldObject* object) {
    if (const int32_t index = numbering.indexOf(object)) out.push_back(index);
  };
  for (int i = 0; i < world.imageCount(); ++i) listWritten(record.images, world.image(i));
  for (int i = 0; i < world.materialCount(); ++i) listWritten(record.materials, world.material(i));
  record.backgroundRoot = numbering.indexOf(world.backgroundRoot());
  record.sceneRoot = numbering.indexOf(world.sceneRoot());
  for (int i = 0; i < world.animationCount(); ++i) listWritten(record.animations, world.animation(i));
  record.camera = numbering.indexOf(world.currentCameraNode());
  record.maxFrameRate = world.maxFrameRate();
  record.rendererFeatures = world.rendererFeatures();
  record.texts = world.texts();
  record.basePath = world.basePath();
  return record;
}

// Each take() moves ownership out of the table. An entry it refuses, such as a material's number
// among the images, is skipped without stopping the rest.
void applyWorldRecord(const WorldRecord& record, std::span<const uint8_t> payload, ObjectTable& table,
                      scene::World& world) {
  const auto listedAs = [](WorldList list) {
    return [list](const WorldObject& o) { return isListedAs(o, list); };
  };
  for (int32_t ref : record.images)
    if (auto image = table.take<WorldObject>(ref, listedAs(WorldList::images)))
      world.images().push_back(std::move(image));
  for (int32_t ref : record.materials)
    if (auto material = table.take<WorldObject>(ref, listedAs(WorldList::materials)))
      world.materials().push_back(std::move(material));
  // A node the table still owns is in no tree yet.
  const auto anyNode = [](const scene::SceneNode&) { return true; };
  if (auto root = table.take<scene::SceneNode>(record.backgroundRoot, anyNode))
    world.setBackgroundRoot(std::move(root));
  if (auto root = table.take<scene::SceneNode>(record.sceneRoot, anyNode))
    world.setSceneRoot(std::move(root));
  for (int32_t ref : record.animations)
    if (auto animation = table.take<scene::Animation>(ref, listedAs(WorldList::animations)))
      world.animations().push_back(std::move(animation));
  // Refused unless it is a camera; a camera outside the trees reads as none
  // once the decoder releases it.
  world.setCurrentCamera(table.objectAs<scene::SceneNode>(record.camera));
  world.setMaxFrameRate(record.maxFrameRate);
  world.setRendererFeatures(record.rendererFeatures);
  world.texts() = record.texts;
  // The stamp comes from the encoded bytes, not from the parsed record, so the caller has to pass
  // the payload that record was read from.
  world.setContentStamp(scene::World::computeContentStamp(payload));
}

}  // namespace kwm::loader
