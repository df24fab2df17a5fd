// The conversions every native makes: colours both ways, and the message
// table as the module's resource holds it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "bridge/convert.h"
#include "bridge/messages.h"

using namespace kwm;
using namespace kwm::bridge;

namespace {

// The first three cases and their expected channels can be checked by hand: 0x40444C gives 64/255,
// 68/255 and 76/255. The last two set bits in the top byte, and 0xFF123456 must give the same
// colour as 0x123456.
TEST(Colours, IntegersInAreChannelsOver255WithTheTopByteIgnored) {
  struct Case {
    int32_t in;
    float r, g, b;
  };
  // The casts are needed because values above 0x7FFFFFFF do not fit an int32_t, and brace
  // initialization refuses a narrowing constant.
  const Case cases[] = {
      {0x000000, 0, 0, 0},
      {0xFFFFFF, 1, 1, 1},
      {0x40444C, 0x40 / 255.0f, 0x44 / 255.0f, 0x4C / 255.0f},
      {static_cast<int32_t>(0xFF123456), 0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f},
      {static_cast<int32_t>(0x80000000), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const ColorRGB colour = colourFromInt(c.in);
    EXPECT_FLOAT_EQ(colour.r, c.r);
    EXPECT_FLOAT_EQ(colour.g, c.g);
    EXPECT_FLOAT_EQ(colour.b, c.b);
    // What comes in goes out again without its top byte.
    EXPECT_EQ(intFromColour(colour), c.in & 0xFFFFFF);
  }
}

// In range, a channel is scaled by 255 and rounded to the nearest integer: 0.5 gives 127.5 and so
// 128, 0.499/255 gives 0 and 0.51/255 gives 1. Out of range the result is 255 on both sides, so
// -0.1 gives full intensity and not 0, and NaN does the same.
TEST(Colours, ChannelsOutRoundAndClampOutOfRangeTo255) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float channel;
    int32_t out;
  };
  const Case cases[] = {
      {0.0f, 0},    {1.0f, 255},  {0.5f, 128},     {0.499f / 255.0f, 0}, {0.51f / 255.0f, 1},
      {-0.1f, 255}, {1.01f, 255}, {-1000.0f, 255}, {nan, 255},           {254.6f / 255.0f, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    // The whole integer is compared, not just one byte, so a channel that spilled into its
    // neighbours would fail here. Red and blue are the two ends of the layout.
    EXPECT_EQ(intFromColour(ColorRGB{c.channel, 0, 0}), c.out << 16);
    EXPECT_EQ(intFromColour(ColorRGB{0, 0, c.channel}), c.out);
  }
}

// 0x80FF4000 splits into alpha 0x80, red 0xFF, green 0x40 and blue 0x00, and must come back as the
// same four bytes.
TEST(Colours, TheFourChannelColourKeepsAlphaInTheTopByte) {
  const ColorRGBA colour = colourFromArgb(static_cast<int32_t>(0x80FF4000));
  EXPECT_FLOAT_EQ(colour.a, 0x80 / 255.0f);
  EXPECT_FLOAT_EQ(colour.r, 1.0f);
  EXPECT_FLOAT_EQ(colour.g, 0x40 / 255.0f);
  EXPECT_FLOAT_EQ(colour.b, 0.0f);
  // Compared as unsigned because the packed value has its top bit set and is negative as an
  // int32_t.
  EXPECT_EQ(static_cast<uint32_t>(argbFromColour(colour)), 0x80FF4000u);
  // Alpha follows the same out-of-range rule as the colour channels: -1 becomes 255.
  EXPECT_EQ(static_cast<uint32_t>(argbFromColour(ColorRGBA{0, 0, 0, -1.0f})), 0xFF000000u);
}

// The module's string table, as the build embeds it.
class Messages : public ::testing::Test {
 protected:
  // Builds a resource table with one entry around the file's bytes. Nothing is copied on the way:
  // entry_ points into text_ and table_ points at entry_, so text_ must be filled first and left
  // unchanged while a test runs.
  void SetUp() override {
    std::FILE* file = std::fopen(KWM_STRING_TABLE, "rb");
    ASSERT_NE(file, nullptr);
    char buffer[8192];
    // Reads at most the buffer's 8192 bytes; a string table has to fit in that to be tested whole.
    const size_t got = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    text_.assign(buffer, got);
    entry_ = plat::ResourceEntry{kStringTableType, kStringTableId,
                                 reinterpret_cast<const uint8_t*>(text_.data()), text_.size()};
    table_ = plat::ResourceTable{&entry_, 1};
  }
  std::string load(uint32_t id, size_t size = 256) {
    char buffer[256];
    if (!loadMessage(&table_, id, buffer, size)) return "<none>";
    return buffer;
  }
  std::string text_;
  plat::ResourceEntry entry_{};
  plat::ResourceTable table_{};
};

TEST_F(Messages, EveryIdReadsItsTextExactly) {
  struct Case {
    uint32_t id;
    const char* text;
  };
  const Case cases[] = {
      {101, "Invalid argument"},
      {102, "Argument must be greater than 0"},
      {110, "Index out of range"},
      {111, "Argument may not be a null object reference"},
      {113, "Video volume must be in the range -10,000 to 0 inclusive"},
      {117, "Argument must be in range -1 to +1 inclusive"},
      {120, "The header has not yet been downloaded and so the value cannot be retrieved or set"},
      {121,
       "Image Type Mismatch: An image already exists with this name and has a different type than "
       "nodetypeImageCapture."},
      {124, "Invalid plasma field"},
      {600, "The requested image does not exist."},
      {601, "The requested image has been downloaded yet."},
      {602, "The requested frame number is out of range."},
      {603, "The requested hotspot x coordinate is out of range."},
      {604, "The requested hotspot y coordinate is out of range."},
  };
  for (const Case& c : cases) EXPECT_EQ(load(c.id), c.text) << c.id;
  // The list above compares only some of the texts; this makes sure that no id from 101 to 124 is
  // missing.
  for (uint32_t id = 101; id <= 124; ++id) EXPECT_NE(load(id), "<none>") << id;
  // 100, 125, 599 and 605 lie just outside the two runs of ids, where an off-by-one lookup would
  // show.
  for (uint32_t id : {0u, 100u, 125u, 599u, 605u, 1010u}) EXPECT_EQ(load(id), "<none>") << id;
}

TEST_F(Messages, ALongTextIsCutToTheBuffer) {
  // The size includes the terminating zero, so 12 leaves room for 11 characters: "Image Type" and
  // the space after it.
  EXPECT_EQ(load(121, 12), "Image Type ");
  EXPECT_EQ(load(121, 1), "");
  char buffer[4];
  // A failed load still has to terminate the buffer. It is uninitialized here, so the string
  // comparison below depends on that.
  EXPECT_FALSE(loadMessage(nullptr, 101, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
}

}  // namespace

// The JRI stack form of the exports: the object and each argument in a slot of
// its own, the result written into the first slot.
extern "C" uintptr_t* Java_com_talvora_kwm22_KWMPlugin_getVerBuild_stub(JRIEnv* env, uintptr_t* top);
extern "C" uintptr_t* Java_com_talvora_kwm22_KWMPlugin_setDebugFeature_stub(JRIEnv* env, uintptr_t* top);
extern "C" uintptr_t* Java_com_talvora_kwm22_KWMPlugin_getDebugFeature_stub(JRIEnv* env, uintptr_t* top);

namespace {

// A stub that has a result writes it over the object's slot and returns the address just after it,
// here slots + 1. The setter has no result and returns the top it was given.
TEST(Stubs, ReadTheirSlotsAndWriteTheResultIntoTheFirst) {
  uintptr_t slots[3] = {0, 0, 0};
  EXPECT_EQ(Java_com_talvora_kwm22_KWMPlugin_getVerBuild_stub(nullptr, slots), slots + 1);
  EXPECT_EQ(slots[0], 5011u);
  // "MDIF" read and written through the stubs, as the debug features take it.
  const uint32_t code = ('M' << 24) | ('D' << 16) | ('I' << 8) | 'F';
  // Slot 0 stands for the object and slot 1 holds the argument. As the result replaces slot 0,
  // each call gets an array of its own.
  uintptr_t read[2] = {0, code};
  Java_com_talvora_kwm22_KWMPlugin_getDebugFeature_stub(nullptr, read);
  const uintptr_t before = read[0];
  // Writes the opposite of the value just read, so the check below cannot pass on a setter that
  // does nothing.
  uintptr_t write[3] = {0, code, before ? 0u : 1u};
  EXPECT_EQ(Java_com_talvora_kwm22_KWMPlugin_setDebugFeature_stub(nullptr, write), write);
  uintptr_t again[2] = {0, code};
  Java_com_talvora_kwm22_KWMPlugin_getDebugFeature_stub(nullptr, again);
  EXPECT_EQ(again[0], before ? 0u : 1u);
  // The feature's value outlives the call, so it is put back for whatever runs later in this
  // process.
  uintptr_t restore[3] = {0, code, before};
  Java_com_talvora_kwm22_KWMPlugin_setDebugFeature_stub(nullptr, restore);
}

}  // namespace
