// The image kinds without a generator yet (plasma, video): a world holding
// them loads through the module's own factory, keeps each payload as it came,
// writes it back byte for byte, and never makes one
// of them available, so a material naming one has nothing to draw.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "images/kept_payload_image.h"
#include "images/register.h"
#include "loader/host_world_decoder.h"
#include "loader/record_factory.h"
#include "loader/world_state_writer.h"
#include "loader_test_support.h"
#include "loop/locks.h"
#include "scene/material.h"
#include "scene/world.h"

namespace kwm::loader {
namespace {

using namespace kwm::loader::testing;
using images::KeptPayloadImage;
using scene::ObjectKind;

void setUpModule() {
  static const bool done = (registerRecordClasses(), images::registerImageClasses(), true);
  static_cast<void>(done);
}

struct KindCase {
  ObjectKind kind;
  std::u16string name;
  Bytes payload;
};

// Payloads shaped roughly as their kinds' fields, with bytes no field
// validation would keep (a 0x7F bool, a stray tail), so that only a copy
// reproduces them.
std::vector<KindCase> kindCases() {
  PayloadWriter video;
  video.writeBool(true);
  video.writeString(W("clips/intro.mpg"));
  for (int32_t v : {3, 1500, -200, 40, 2}) video.writeInt32(v);
  return {{ObjectKind::videoUrl, u"Video", payloadOf(video)}};
}

class NoRefs final : public scene::ObjectRefs {
 public:
  scene::WorldObject* object(int32_t) override { return nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }
};

// Numbers the one image the material names as record 1.
class FirstRecord final : public scene::RefNumbering {
 public:
  explicit FirstRecord(const scene::WorldObject* object) : object_(object) {}
  int32_t indexOf(const scene::WorldObject* object) const override {
    return object && object == object_ ? 1 : 0;
  }

 private:
  const scene::WorldObject* object_;
};

// The images, then a material "Painted" whose colour and bump maps are the
// first image, then the end record listing them.
Bytes worldWith(const std::vector<KindCase>& cases) {
  setUpModule();
  Bytes file = header();
  WorldRecord end;
  for (size_t i = 0; i < cases.size(); ++i) {
    file = concat({file, record(tagOf(cases[i].kind), cases[i].name, cases[i].payload)});
    end.images.push_back(static_cast<int32_t>(i + 1));
  }
  KeptPayloadImage first(cases[0].kind);
  scene::Material material;
  material.setColorMap(&first);
  material.setBumpMap(&first);
  PayloadWriter materialPayload;
  material.writePayload(materialPayload, FirstRecord(&first));
  file = concat({file, record(tagOf(ObjectKind::material), u"Painted", payloadOf(materialPayload))});
  end.materials.push_back(static_cast<int32_t>(cases.size() + 1));
  return concat({file, endRecord(end)});
}

// By reference past the null test: GCC's null-dereference warning misfires
// on the pointer otherwise.
void expectKept(const scene::WorldObject* object, const KindCase& c) {
  const auto* kept = dynamic_cast<const KeptPayloadImage*>(object);
  ASSERT_NE(kept, nullptr) << static_cast<int>(c.kind);
  const KeptPayloadImage& image = *kept;
  EXPECT_EQ(image.kind(), c.kind);
  EXPECT_EQ(image.name(), WideString(c.name));
  EXPECT_FALSE(image.isAvailable());
  EXPECT_TRUE(image.pixels().empty());
  EXPECT_EQ(Bytes(image.payload().begin(), image.payload().end()), c.payload);
}

TEST(KeptPayloadImages, AWorldHoldingEveryKindLoadsAndWritesThemBackByteForByte) {
  const std::vector<KindCase> cases = kindCases();
  const Bytes file = worldWith(cases);
  for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
    SCOPED_TRACE(chunk);
    scene::World world;
    RecordingListener listener;
    HostWorldDecoder decoder(world, world.downloadTracker(), false, &listener);
    ASSERT_TRUE(feed(decoder, file, chunk)) << static_cast<int>(decoder.error());
    ASSERT_TRUE(decoder.finish()) << static_cast<int>(decoder.error());
    EXPECT_EQ(listener.heard, (std::vector<Heard>{Heard::ready, Heard::complete})) << "nothing to wait for";

    loop::WorldLock lock(world.lockHandle());
    ASSERT_EQ(world.imageCount(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
      scene::WorldObject* object = world.image(static_cast<int>(i));
      EXPECT_EQ(world.findImage(WideString(cases[i].name)), object);
      expectKept(object, cases[i]);
    }
    auto* material = dynamic_cast<scene::Material*>(world.findMaterial(W("Painted")));
    ASSERT_NE(material, nullptr);
    // The map stays named (saved state keeps it); with no pixels it draws as
    // no map.
    EXPECT_EQ(material->colorMap(), world.image(0));
    EXPECT_EQ(material->bumpMap(), world.image(0));

    EXPECT_EQ(WorldStateWriter(world).write(), file);
  }
}

TEST(KeptPayloadImages, ACopyKeepsKindNameAndPayload) {
  setUpModule();
  scene::World world;
  loop::WorldLock lock(world.lockHandle());
  for (const KindCase& c : kindCases()) {
    auto made = world.createObject(c.kind, WideString(c.name));
    ASSERT_NE(made, nullptr) << static_cast<int>(c.kind);
    PayloadReader in(c.payload);
    NoRefs none;
    ASSERT_TRUE(made->readPayload(in, none));
    EXPECT_TRUE(in.atEnd());
    expectKept(made->clone().get(), c);
  }
}

TEST(KeptPayloadImages, OnlyTheKindsWithoutAClassAreKept) {
  for (const scene::KindInfo& info : scene::kindTable()) {
    const bool image = info.list == scene::WorldList::images;
    const bool ownClass = info.kind == ObjectKind::imageUrl || info.kind == ObjectKind::imageCapture ||
                          info.kind == ObjectKind::imageShadowMap || info.kind == ObjectKind::imagePlasma ||
                          info.kind == ObjectKind::imageText;
    EXPECT_EQ(KeptPayloadImage::isKeptPayloadKind(info.kind), image && !ownClass) << info.name;
  }
}

}  // namespace
}  // namespace kwm::loader
