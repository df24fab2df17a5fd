// Doubles for the content tests: an object table that hands out channels as
// the decoder's does, a listener that writes the animation events down, an
// image and a mesh for the material maps and the vertex channels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "ref_table.h"
#include "scene/animation.h"
#include "scene/animation_events.h"
#include "scene/animation_url.h"
#include "scene/channel_vertex_target.h"
#include "scene/image.h"
#include "scene/object_factory.h"
#include "scene/scene_node.h"

namespace kwm::scene::content {

inline WideString W(const char* s) { return WideString::fromUtf8(s); }

using Table = kwm::scene::testing::RefTable;

inline std::vector<uint8_t> bytesOf(const WorldObject& o, const RefNumbering& refs) {
  PayloadWriter out;
  o.writePayload(out, refs);
  return out.take();
}

// Writes `original` with the written numbering, reads the bytes into a fresh
// object of its kind made by the factory, with `read` as the decoder's table
// (objects the payload refers to must be at the same indices in both), and
// returns it. The payload must be read to its end.
template <class T>
T* readBack(const T& original, const RefNumbering& written, Table& read, World* world = nullptr) {
  const std::vector<uint8_t> bytes = bytesOf(original, written);
  std::unique_ptr<WorldObject> fresh = objectFactory().create(original.kind(), original.name(), world);
  EXPECT_NE(fresh, nullptr);
  if (!fresh) return nullptr;
  auto* typed = dynamic_cast<T*>(fresh.get());
  EXPECT_NE(typed, nullptr);
  read.add(std::move(fresh));
  PayloadReader in(bytes);
  EXPECT_TRUE(typed->readPayload(in, read));
  EXPECT_TRUE(in.atEnd());
  return typed;
}

// Writes the animation events down as "start", "stop", "loop", "overrun" and
// "event <name>", each prefixed with the animation's name when asked.
class EventLog final : public AnimationListener {
 public:
  void animationStart(Animation& a) override { add(a, "start"); }
  void animationStop(Animation& a) override { add(a, "stop"); }
  void animationLoop(Animation& a) override { add(a, "loop"); }
  void animationOverrun(AnimationURL& a) override { add(a, "overrun"); }
  void animationEvent(Animation& a, const WideString& name) override { add(a, "event " + name.toUtf8()); }

  std::vector<std::string> take() { return std::exchange(entries_, {}); }
  bool withNames = false;

 private:
  void add(const Animation& a, std::string what) {
    entries_.push_back(withNames ? a.name().toUtf8() + " " + what : std::move(what));
  }
  std::vector<std::string> entries_;
};

// An image of a chosen kind, standing in for the image classes.
class TestImage final : public Image {
 public:
  explicit TestImage(ObjectKind kind = ObjectKind::imageUrl, const char* name = "") : kind_(kind) {
    setName(W(name));
  }
  ObjectKind kind() const override { return kind_; }
  using Image::pixelsChanged;

 private:
  ObjectKind kind_;
};

// A mesh that records what the vertex channels write.
class TestMesh final : public SceneNode, public BaseVertexTarget {
 public:
  explicit TestMesh(int vertices, std::vector<std::string>* journal = nullptr, const char* name = "")
      : positions(static_cast<size_t>(vertices)), journal_(journal) {
    setName(W(name));
  }
  int baseVertexCount() const override { return static_cast<int>(positions.size()); }
  void setBaseVertexPosition(int index, Vec3 p) override { positions[static_cast<size_t>(index)] = p; }
  void baseVerticesChanged() override {
    ++rebuilds;
    if (journal_) journal_->push_back(name().toUtf8());
  }

  std::vector<Vec3> positions;
  int rebuilds = 0;

 private:
  std::vector<std::string>* journal_;
};

}  // namespace kwm::scene::content
