#include "core/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/visibility.h"

namespace kwm {
namespace {

struct ByteCase {
  float channel;
  uint32_t byte;
};

TEST(Color, ChannelToByteAtTheEdges) {
  const float inf = std::numeric_limits<float>::infinity();
  const ByteCase cases[] = {
      {0.0f, 0},
      {1.0f, 255},
      {0.5f, 128},  // 127.5: halves round up
      {127.49f / 255, 127},
      {-0.001f, 0},    // -0.255 is nearest to 0, which is in range
      {-0.002f, 255},  // -0.51 is nearest to -1: out of range
      {1.0019f, 255},  // 255.48: still 255
      {1.5f, 255},
      {inf, 255},
      {-inf, 255},
      {std::numeric_limits<float>::quiet_NaN(), 255},
  };
  for (const ByteCase& c : cases) EXPECT_EQ(channelToByte(c.channel), c.byte) << c.channel;
}

TEST(Color, EveryByteSurvivesTheRoundTrip) {
  for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(channelToByte(channelFromByte(k)), k);
}

TEST(Color, ScriptIntegersRgb) {
  const ColorRGB c = ColorRGB::fromScriptInt(0x336699);
  EXPECT_FLOAT_EQ(c.r, 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(c.g, 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 0x99 / 255.0f);
  EXPECT_EQ(c.toScriptInt(), 0x336699);
  // Bits 24..31 are ignored coming in and zero going out.
  EXPECT_EQ(ColorRGB::fromScriptInt(static_cast<int32_t>(0xFF336699u)), c);
  EXPECT_EQ(ColorRGB::fromScriptInt(static_cast<int32_t>(0xFF336699u)).toScriptInt(), 0x336699);
  EXPECT_EQ((ColorRGB{1.2f, -0.5f, 0.0f}.toScriptInt()), 0xFFFF00);
}

TEST(Color, ScriptIntegersArgb) {
  const auto packed = static_cast<int32_t>(0x80FF0040u);
  const ColorRGBA c = ColorRGBA::fromScriptInt(packed);
  EXPECT_FLOAT_EQ(c.a, 128 / 255.0f);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 0.0f);
  EXPECT_EQ(c.toScriptInt(), packed);
}

TEST(Color, FileWords) {
  // rgb: the top byte is ignored on reading and written as 0xFF.
  EXPECT_EQ(ColorRGB::fromFileWord(0x00102030u), ColorRGB::fromFileWord(0xAB102030u));
  EXPECT_EQ(ColorRGB::fromFileWord(0x00102030u).toFileWord(), 0xFF102030u);
  // argb: alpha from the top byte.
  EXPECT_EQ(ColorRGBA::fromFileWord(0x7F102030u).toFileWord(), 0x7F102030u);
  EXPECT_FLOAT_EQ(ColorRGBA::fromFileWord(0x7F000000u).a, 127 / 255.0f);
}

TEST(Visibility, Thresholds) {
  EXPECT_FALSE(isVisible(0.003f));
  EXPECT_FALSE(isVisible(0.0f));
  EXPECT_TRUE(isVisible(0.00390625f));
  EXPECT_TRUE(isVisible(1.0f));
  EXPECT_FALSE(isOpaque(0.99609f));
  EXPECT_TRUE(isOpaque(0.99609375f));
  EXPECT_TRUE(isOpaque(1.0f));
}

}  // namespace
}  // namespace kwm
