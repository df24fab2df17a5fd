// Labels: the payload in file order, round trips, cut and wrongly typed
// payloads, copies, and the anchor point as the bound box.
#include <gtest/gtest.h>

#include <vector>

#include "content_test_support.h"
#include "scene/group_node.h"
#include "scene/label.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

using content::bytesOf;
using content::readBack;
using content::Table;
using content::TestImage;
using content::W;

// Fixture with two separate object tables, one numbering objects for writing and one resolving
// indices on reading. A label's image crosses between them as an index, so a test that compares
// images must put the image at the same index in both.
class LabelTest : public ::testing::Test {
 protected:
  // readBack and several tests create labels through objectFactory(), so the scene classes must be
  // registered before a test body runs.
  void SetUp() override { registerSceneClasses(); }

  // A label with every field away from its default.
  static void fill(Label& l, Image* image) {
    l.setVisibility(0.5f);
    l.setImage(image);
    l.setAlignment(7);
    l.setOffset3D({1, 2, 3});
    l.setOffset2D({-4, 5});
    l.setSize({64, 16});
    l.setLineWidth(3);
    // The word's four bytes, 80, FF, 20 and 00, all differ, so two swapped colour channels change
    // the result.
    l.setLineColor(ColorRGBA::fromFileWord(0x80FF2000u));
    l.setTargetOffset3D({0, -1, 0.5f});
    l.setTargetOffset2D({6, -7});
    l.setLineMode(1);
    l.setAttachMode(2);
  }
  // The image is passed apart from the other values because some payloads resolve to no image
  // while every other field must still match.
  static void expectFilled(const Label& l, const Image* image) {
    EXPECT_EQ(l.visibility(), 0.5f);
    EXPECT_EQ(l.image(), image);
    EXPECT_EQ(l.alignment(), 7);
    EXPECT_EQ(l.offset3D(), (Vec3{1, 2, 3}));
    EXPECT_EQ(l.offset2D(), (Float2{-4, 5}));
    EXPECT_EQ(l.size(), (Float2{64, 16}));
    EXPECT_EQ(l.lineWidth(), 3);
    EXPECT_EQ(l.lineColor().toFileWord(), 0x80FF2000u);
    EXPECT_EQ(l.targetOffset3D(), (Vec3{0, -1, 0.5f}));
    EXPECT_EQ(l.targetOffset2D(), (Float2{6, -7}));
    EXPECT_EQ(l.lineMode(), 1);
    EXPECT_EQ(l.attachMode(), 2);
  }

  // Declared first and therefore destroyed last, after the tables and the objects readBack has
  // handed to read_, which were created with this world.
  World world_;
  Table written_;
  // Takes ownership of the object readBack creates, so the pointer readBack returns lives as long
  // as this table.
  Table read_;
};

TEST_F(LabelTest, KindTypeAndDefaults) {
  Label l;
  EXPECT_EQ(l.kind(), ObjectKind::label);
  EXPECT_EQ(l.type(), NodeType::label);
  EXPECT_EQ(l.childCount(), 0);
  EXPECT_EQ(l.image(), nullptr);
  EXPECT_EQ(l.lineMode(), 0) << "no line unless asked";
  EXPECT_EQ(l.lineWidth(), 1);
  EXPECT_EQ(l.lineColor().toFileWord(), 0xFFFFFFFFu);
  EXPECT_EQ(l.size(), (Float2{0, 0})) << "the image's own size";
  EXPECT_NE(dynamic_cast<Label*>(objectFactory().create(ObjectKind::label, W("l"), &world_).get()), nullptr);
}

// The payload is built by hand rather than by Label, so an order mistake shared by its reader and
// writer cannot cancel out.
TEST_F(LabelTest, PayloadFieldsInFileOrder) {
  TestImage image;
  const int32_t ref = read_.addBorrowed(&image);
  PayloadWriter w;
  w.writeFloat32(0.5f);
  w.writeRef(ref);
  w.writeUint8(7);
  w.writeVec3({1, 2, 3});
  w.writeFloat32(-4);
  w.writeFloat32(5);
  w.writeFloat32(64);
  w.writeFloat32(16);
  w.writeInt32(3);
  w.writeArgb(ColorRGBA::fromFileWord(0x80FF2000u));
  w.writeVec3({0, -1, 0.5f});
  w.writeFloat32(6);
  w.writeFloat32(-7);
  w.writeUint8(1);
  w.writeUint8(2);
  // In field order the sizes are 4 + 4 + 1 + 12 + 8 + 8 + 4 + 4 + 12 + 8 + 1 + 1 = 67 bytes.
  EXPECT_EQ(w.bytes().size(), 67u);
  Label l;
  PayloadReader in(w.bytes());
  ASSERT_TRUE(l.readPayload(in, read_));
  EXPECT_TRUE(in.atEnd());
  expectFilled(l, &image);

  // The writer takes the same order, with the current values.
  written_.addBorrowed(&image);
  // The image is the first entry in both tables, so its reference is written as the same number
  // the hand-built payload holds.
  EXPECT_EQ(bytesOf(l, written_), std::vector<uint8_t>(w.bytes().begin(), w.bytes().end()));
  l.setLineMode(2);
  // The two mode bytes end the payload: line mode at offset 65, attach mode at 66.
  EXPECT_EQ(bytesOf(l, written_)[65], 2);
}

TEST_F(LabelTest, RoundTripThroughTheFactory) {
  TestImage image;
  read_.addBorrowed(&image);
  written_.addBorrowed(&image);
  Label original;
  fill(original, &image);
  // Keeps the tables in step: readBack adds the new label to read_ just after the image, where the
  // original stands here.
  written_.addBorrowed(&original);
  const Label* copy = readBack(original, written_, read_, &world_);
  ASSERT_NE(copy, nullptr);
  expectFilled(*copy, &image);
  EXPECT_EQ(bytesOf(*copy, read_), bytesOf(original, written_));
}

TEST_F(LabelTest, ByteFieldsAreWrittenAsTheirLowByte) {
  // Scripts store any int; the file holds a byte.
  Label l;
  l.setAlignment(0x104);
  l.setLineMode(-1);
  l.setAttachMode(258);
  const std::vector<uint8_t> bytes = bytesOf(l, written_);
  // Alignment follows the 4-byte visibility and the 4-byte reference, hence offset 8. 0x104 keeps
  // 04, -1 becomes FF and 258, which is 0x102, keeps 02.
  EXPECT_EQ(bytes[8], 4);
  EXPECT_EQ(bytes[65], 0xFF);
  EXPECT_EQ(bytes[66], 2);
}

TEST_F(LabelTest, ARefThatNamesNoImageLeavesNoneAndTheFieldsStillRead) {
  Label other;
  const int32_t notAnImage = read_.addBorrowed(&other);
  Label source;
  fill(source, nullptr);
  std::vector<uint8_t> bytes = bytesOf(source, written_);
  // Three ways to miss: an index that holds a label, one past the end of the table and a negative
  // one.
  for (int32_t ref : {notAnImage, 99, -3}) {
    bytes[4] = static_cast<uint8_t>(ref);
    // The reference is stored low byte first, so these three bytes extend the sign: -3 becomes FD
    // FF FF FF and 99 becomes 63 00 00 00.
    bytes[5] = bytes[6] = bytes[7] = ref < 0 ? 0xFF : 0;
    Label l;
    l.setImage(nullptr);
    PayloadReader in(bytes);
    EXPECT_TRUE(l.readPayload(in, read_)) << ref;
    // A match in the fields behind the reference shows that the reader consumed its four bytes
    // even though nothing was found.
    expectFilled(l, nullptr);
  }
}

TEST_F(LabelTest, CutPayloadKeepsTheDefaultsAfterTheCut) {
  Label source;
  fill(source, nullptr);
  const std::vector<uint8_t> whole = bytesOf(source, written_);
  // Cut inside the line width: the offsets and the size are read.
  Label l;
  // The line width occupies bytes 37 to 40, so 39 bytes end after two of its four. The half-read
  // value must not reach the field.
  PayloadReader in(std::span<const uint8_t>(whole.data(), 39));
  EXPECT_FALSE(l.readPayload(in, read_));
  EXPECT_EQ(l.size(), (Float2{64, 16}));
  EXPECT_EQ(l.lineWidth(), 1);
  EXPECT_EQ(l.lineColor().toFileWord(), 0xFFFFFFFFu);
  EXPECT_EQ(l.lineMode(), 0);
}

TEST_F(LabelTest, CloneCopiesEveryFieldAndSharesTheImage) {
  TestImage image;
  auto original = objectFactory().create(ObjectKind::label, W("tag"), &world_);
  auto& l = static_cast<Label&>(*original);
  fill(l, &image);
  std::unique_ptr<WorldObject> copy = l.clone();
  auto* c = dynamic_cast<Label*>(copy.get());
  ASSERT_NE(c, nullptr);
  // A clone is a new object with its own id, while the name is carried over and the image pointer
  // is shared.
  EXPECT_NE(c->id(), l.id());
  EXPECT_EQ(c->name(), W("tag"));
  expectFilled(*c, &image);
  EXPECT_EQ(c->boundBox().origin(), (Vec3{1, 2, 3}));
}

TEST_F(LabelTest, BoundIsTheAnchorPointAndWidensItsGroup) {
  GroupNode group;
  auto label = std::make_unique<Label>();
  Label* l = label.get();
  l->setOffset3D({2, -1, 4});
  ASSERT_TRUE(group.addChild(std::move(label)));
  auto other = std::make_unique<Label>();
  ASSERT_TRUE(group.addChild(std::move(other)));
  // The box is empty in extent but still has a position, which is why it counts when the group's
  // bound is formed.
  EXPECT_TRUE(l->boundBox().isEmpty());
  EXPECT_EQ(l->boundBox().origin(), (Vec3{2, -1, 4}));
  // The anchors are (2, -1, 4) and, for the untouched label, (0, 0, 0). Their smallest coordinates
  // give the origin (0, -1, 0) and the differences give the extent (2, 1, 4).
  EXPECT_EQ(group.boundBox().origin(), (Vec3{0, -1, 0}));
  EXPECT_EQ(group.boundBox().diagonalExtent(), (Vec3{2, 1, 4}));
  // Moving the anchor reaches the group.
  l->setOffset3D({-3, 0, 0});
  // Tested before the box is read, because reading it brings the bound up to date and clears the
  // mark; the last check of this test relies on that.
  EXPECT_TRUE(group.boundDirty());
  EXPECT_EQ(group.boundBox().origin(), (Vec3{-3, 0, 0}));
  EXPECT_EQ(group.boundBox().diagonalExtent(), (Vec3{3, 0, 0}));
  // Nothing else moves it.
  l->setTargetOffset3D({9, 9, 9});
  l->setOffset2D({100, 100});
  EXPECT_FALSE(group.boundDirty());
}

TEST_F(LabelTest, DetachDropsTheImage) {
  TestImage image;
  Label l;
  l.setImage(&image);
  l.detach();
  EXPECT_EQ(l.image(), nullptr);
  auto gone = std::make_unique<TestImage>();
  l.setImage(gone.get());
  // The label does not own its image, so destroying the image must leave the label with null and
  // not a dangling pointer.
  gone.reset();
  EXPECT_EQ(l.image(), nullptr) << "a released image reads as none";
}

}  // namespace
}  // namespace kwm::scene
