/*
 * Saves a world as a container: magic, a compression flag, then records, the last of which
 * describes the world itself. Objects are numbered from 1 in the order written, and payloads get
 * these numbers through indexOf(), so children go before parents and channels before their
 * animation. Content that cliparts loaded is collected beforehand and left out. The buffers are
 * members used again by each write(), which therefore starts by clearing them.
 */
#include "loader/world_state_writer.h"

#include <zlib.h>

#include "loader/world_record.h"
#include "scene/animation.h"
#include "scene/channel.h"
#include "scene/clipart.h"
#include "scene/object_kind.h"

namespace kwm::loader {
namespace {

// Least significant byte first: 0x01020304 is appended as 04 03 02 01.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool isFileKind(scene::ObjectKind kind) {
  const scene::KindInfo* info = scene::kindInfo(kind);
  return info && info->hasClass;
}

// One zlib stream of the whole body.
bool deflateBody(const std::vector<uint8_t>& body, int level, std::vector<uint8_t>& out) {
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) return false;
  // out already holds the magic and flag, so the stream goes behind them. deflateBound gives room
  // enough for a single Z_FINISH call, and total_out then trims the surplus.
  const std::size_t start = out.size();
  out.resize(start + deflateBound(&z, static_cast<uLong>(body.size())));
  z.next_in = const_cast<Bytef*>(body.data());
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = out.data() + start;
  z.avail_out = static_cast<uInt>(out.size() - start);
  const int result = deflate(&z, Z_FINISH);
  out.resize(start + z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END;
}

}  // namespace

WorldStateWriter::WorldStateWriter(scene::World& world) : world_(world) {}

// 0 stands for null and for an object with no record so far, so during write() the answer depends
// on how far the writing has got.
int32_t WorldStateWriter::indexOf(const scene::WorldObject* object) const {
  if (!object) return 0;
  const auto found = positions_.find(object);
  return found == positions_.end() ? 0 : found->second;
}

std::vector<uint8_t> WorldStateWriter::write(Compression compression, int level) {
  body_.clear();
  // The null entry takes number 0, so the first record gets 1.
  written_.assign(1, nullptr);
  positions_.clear();
  collectClipartContent();

  for (int i = 0; i < world_.imageCount(); ++i) writeRecord(*world_.image(i));
  for (int i = 0; i < world_.materialCount(); ++i) writeRecord(*world_.material(i));
  writeTree(world_.backgroundRoot());
  writeTree(world_.sceneRoot());
  for (int i = 0; i < world_.animationCount(); ++i) {
    const scene::Animation& animation = *world_.animation(i);
    if (contentOfCliparts_.contains(&animation)) continue;
    if (animation.kind() == scene::ObjectKind::animation)
      for (int c = 0; c < animation.channelCount(); ++c)
        if (const scene::AnimationChannel* channel = animation.channel(c)) writeRecord(*channel);
    writeRecord(animation);
  }
  writeEndRecord();
  contentOfCliparts_.clear();

  std::vector<uint8_t> out(kContainerMagic.begin(), kContainerMagic.end());
  if (compression == Compression::none) {
    out.push_back(0);
    out.insert(out.end(), body_.begin(), body_.end());
  } else {
    out.push_back(1);
    if (!deflateBody(body_, level, out)) return {};
  }
  body_.clear();
  return out;
}

void WorldStateWriter::writeRecord(const scene::WorldObject& object) {
  // A tag that no class reads would make the reader refuse the file (and a
  // kind of -1 would even read as the end record).
  if (!isFileKind(object.kind()) || positions_.contains(&object) || contentOfCliparts_.contains(&object))
    return;
  body_.push_back(kLeadingByte);
  // Numbered before its payload is written, so a reference to itself resolves.
  positions_.emplace(&object, static_cast<int32_t>(written_.size()));
  written_.push_back(&object);
  // The payload is built apart because its length goes ahead of it in the header. payload_ is
  // shared by all records, so writePayload must not cause another record to be written.
  payload_.clear();
  object.writePayload(payload_, *this);
  writeHeader(static_cast<uint8_t>(object.kind()), object.name(), static_cast<uint32_t>(payload_.size()));
  body_.insert(body_.end(), payload_.bytes().begin(), payload_.bytes().end());
}

// Visits children before their parent, with an explicit stack so that a deep tree does not use up
// the call stack. A root with children A and B, where A holds C, is written as C, A, B, root.
void WorldStateWriter::writeTree(const scene::SceneNode* root) {
  if (!root) return;
  struct Visit {
    const scene::SceneNode* node;
    int nextChild;
  };
  std::vector<Visit> stack{{root, 0}};
  while (!stack.empty()) {
    Visit& top = stack.back();
    // A clipart's children are its loaded content.
    const bool content = top.node->kind() == scene::ObjectKind::clipart;
    if (!content && top.nextChild < top.node->childCount()) {
      const scene::SceneNode* child = top.node->child(top.nextChild++);
      if (child) stack.push_back({child, 0});  // `top` is not used after this
      continue;
    }
    writeRecord(*top.node);
    stack.pop_back();
  }
}

// The walk order does not matter, as the result is a set; it must be complete before the first
// writeRecord(), which consults it.
void WorldStateWriter::collectClipartContent() {
  contentOfCliparts_.clear();
  std::vector<const scene::SceneNode*> pending;
  for (const scene::SceneNode* root : {world_.backgroundRoot(), world_.sceneRoot()})
    if (root) pending.push_back(root);
  while (!pending.empty()) {
    const scene::SceneNode* node = pending.back();
    pending.pop_back();
    if (const auto* clipart = dynamic_cast<const scene::Clipart*>(node)) {
      for (const auto& list :
           {clipart->adoptedImages(), clipart->adoptedMaterials(), clipart->adoptedAnimations()})
        contentOfCliparts_.insert(list.begin(), list.end());
    }
    // Into the content too: a clipart it holds may have added to the lists.
    for (int i = 0; i < node->childCount(); ++i)
      if (const scene::SceneNode* child = node->child(i)) pending.push_back(child);
  }
}

// Runs last, when all numbers are given out, since describeWorld() looks them up.
void WorldStateWriter::writeEndRecord() {
  body_.push_back(kLeadingByte);
  payload_.clear();
  describeWorld(world_, *this).write(payload_);
  writeHeader(kEndRecordTag, WideString(), static_cast<uint32_t>(payload_.size()));
  body_.insert(body_.end(), payload_.bytes().begin(), payload_.bytes().end());
}

// The name goes out as 16-bit units, low byte first, and ends with a 0 unit: "Ab" gives 41 00 62
// 00 00 00.
void WorldStateWriter::writeHeader(uint8_t tag, const WideString& name, uint32_t payloadLength) {
  body_.push_back(tag);
  // The name ends at its first 0 unit: the reader stops there, and the units
  // after it would be taken for the length.
  for (char16_t unit : name.view()) {
    if (unit == 0) break;
    body_.push_back(static_cast<uint8_t>(unit));
    body_.push_back(static_cast<uint8_t>(unit >> 8));
  }
  body_.push_back(0);
  body_.push_back(0);
  putU32(body_, payloadLength);
}

}  // namespace kwm::loader
