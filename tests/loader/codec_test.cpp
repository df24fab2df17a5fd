/*
 * Checks the payload writer and reader against each other and against bytes laid out by hand. In
 * the table-driven tests an Item pairs an op with a value, and write and read turn the op into a
 * call of the matching typed method, so one list of items drives both the round trip and the
 * truncation test. The remaining tests build input with the put helpers, which don't go through
 * the writer, so a mistake shared by writer and reader would still show. Many tests seed an output
 * before a read and compare it afterwards, because a failed read must leave its output unchanged.
 * A reader that has failed stays failed until rewind or reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <variant>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"

namespace kwm {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the writer's bytes, so the result stays valid when the same writer is later cleared and
// reused.
Bytes toBytes(const PayloadWriter& w) { return Bytes(w.bytes().begin(), w.bytes().end()); }

// Appends the low byte first: 0x00336699 becomes 99 66 33 00. The shifts make this independent of
// the host's byte order.
void putU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putI32(Bytes& b, int32_t v) { putU32(b, static_cast<uint32_t>(v)); }
void putF32(Bytes& b, float f) {
  uint32_t bits;
  // Copies the bit pattern instead of converting the number; memcpy does this without breaking the
  // aliasing rules.
  std::memcpy(&bits, &f, 4);
  putU32(b, bits);
}
void putU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// --- one value of each encoding, written and read generically -----------------

enum class Op {
  U8,
  U16,
  Bool,
  I32,
  F32,
  Varint,
  String,
  // Carries an int32_t just as I32 does, so the variant's alternative can't tell the two apart.
  // The op has to choose the method, as it also does for Vec3Array and Vec4Array, which both hold
  // Float4 elements.
  Ref,
  Rgb,
  Argb,
  Vec3,
  IntArray,
  FloatArray,
  Vec2Array,
  Vec3Array,
  Vec4Array,
  RgbArray,
};

using Value = std::variant<uint8_t, uint16_t, bool, int32_t, float, uint32_t, WideString, ColorRGB, ColorRGBA,
                           Vec3, std::vector<int32_t>, std::vector<float>, std::vector<Float2>,
                           std::vector<Float4>, std::vector<ColorRGB>>;

// The value must hold the alternative that the op's case in write asks for; with another one
// std::get throws std::bad_variant_access.
struct Item {
  Op op;
  Value value;
};

// Must stay in step with read and sentinel: a new op needs a case in each of the three, with the
// same value type.
void write(PayloadWriter& w, const Item& it) {
  const Value& v = it.value;
  switch (it.op) {
    case Op::U8:
      w.writeUint8(std::get<uint8_t>(v));
      return;
    case Op::U16:
      w.writeUint16(std::get<uint16_t>(v));
      return;
    case Op::Bool:
      w.writeBool(std::get<bool>(v));
      return;
    case Op::I32:
      w.writeInt32(std::get<int32_t>(v));
      return;
    case Op::F32:
      w.writeFloat32(std::get<float>(v));
      return;
    case Op::Varint:
      w.writeVarint(std::get<uint32_t>(v));
      return;
    case Op::String:
      w.writeString(std::get<WideString>(v));
      return;
    case Op::Ref:
      w.writeRef(std::get<int32_t>(v));
      return;
    case Op::Rgb:
      w.writeRgb(std::get<ColorRGB>(v));
      return;
    case Op::Argb:
      w.writeArgb(std::get<ColorRGBA>(v));
      return;
    case Op::Vec3:
      w.writeVec3(std::get<Vec3>(v));
      return;
    case Op::IntArray:
      w.writeIntArray(std::get<std::vector<int32_t>>(v));
      return;
    case Op::FloatArray:
      w.writeFloatArray(std::get<std::vector<float>>(v));
      return;
    case Op::Vec2Array:
      w.writeVec2Array(std::get<std::vector<Float2>>(v));
      return;
    case Op::Vec3Array:
      w.writeVec3Array(std::get<std::vector<Float4>>(v));
      return;
    case Op::Vec4Array:
      w.writeVec4Array(std::get<std::vector<Float4>>(v));
      return;
    case Op::RgbArray:
      w.writeRgbArray(std::get<std::vector<ColorRGB>>(v));
      return;
  }
}

// A value of the op's type that no test payload holds, to see that a failed read
// leaves its output alone.
Value sentinel(Op op) {
  switch (op) {
    case Op::U8:
      return uint8_t{0xEE};
    case Op::U16:
      return uint16_t{0xEEEE};
    case Op::Bool:
      return true;
    case Op::I32:
    case Op::Ref:
      return int32_t{-12345};
    case Op::F32:
      return -77.5f;
    case Op::Varint:
      return uint32_t{0xDEADBEEF};
    case Op::String:
      return WideString::fromUtf8("sentinel");
    case Op::Rgb:
      return ColorRGB{0.25f, 0.5f, 0.75f};
    case Op::Argb:
      return ColorRGBA{0.25f, 0.5f, 0.75f, 0.125f};
    case Op::Vec3:
      return Vec3{-9, -9, -9};
    case Op::IntArray:
      return std::vector<int32_t>{-99};
    case Op::FloatArray:
      return std::vector<float>{-99.0f};
    case Op::Vec2Array:
      return std::vector<Float2>{{-99, -99}};
    case Op::Vec3Array:
    case Op::Vec4Array:
      return std::vector<Float4>{{-99, -99, -99, -99}};
    case Op::RgbArray:
      return std::vector<ColorRGB>{{0.25f, 0.25f, 0.25f}};
  }
  // Reached only for an op outside the named ones; the cases above return for each enumerator.
  return {};
}

// Starts from the op's sentinel, which does two jobs: it gives the variant the alternative that
// std::get needs as the output argument, and it is what comes back when the reader fails without
// touching that output. Callers therefore check ok and the returned value separately.
Value read(PayloadReader& r, Op op, bool& ok) {
  Value v = sentinel(op);
  switch (op) {
    case Op::U8:
      ok = r.readUint8(std::get<uint8_t>(v));
      break;
    case Op::U16:
      ok = r.readUint16(std::get<uint16_t>(v));
      break;
    case Op::Bool:
      ok = r.readBool(std::get<bool>(v));
      break;
    case Op::I32:
      ok = r.readInt32(std::get<int32_t>(v));
      break;
    case Op::F32:
      ok = r.readFloat32(std::get<float>(v));
      break;
    case Op::Varint:
      ok = r.readVarint(std::get<uint32_t>(v));
      break;
    case Op::String:
      ok = r.readString(std::get<WideString>(v));
      break;
    case Op::Ref:
      ok = r.readRef(std::get<int32_t>(v));
      break;
    case Op::Rgb:
      ok = r.readRgb(std::get<ColorRGB>(v));
      break;
    case Op::Argb:
      ok = r.readArgb(std::get<ColorRGBA>(v));
      break;
    case Op::Vec3:
      ok = r.readVec3(std::get<Vec3>(v));
      break;
    case Op::IntArray:
      ok = r.readIntArray(std::get<std::vector<int32_t>>(v));
      break;
    case Op::FloatArray:
      ok = r.readFloatArray(std::get<std::vector<float>>(v));
      break;
    case Op::Vec2Array:
      ok = r.readVec2Array(std::get<std::vector<Float2>>(v));
      break;
    case Op::Vec3Array:
      ok = r.readVec3Array(std::get<std::vector<Float4>>(v));
      break;
    case Op::Vec4Array:
      ok = r.readVec4Array(std::get<std::vector<Float4>>(v));
      break;
    case Op::RgbArray:
      ok = r.readRgbArray(std::get<std::vector<ColorRGB>>(v));
      break;
  }
  return v;
}

ColorRGB rgbOf(uint32_t word) { return ColorRGB::fromFileWord(word); }

// Values that survive a round trip exactly: colours are byte multiples, float
// arrays are short (plain) or sit on the quantisation grid of their range.
std::vector<std::vector<Item>> payloadTable() {
  // The first payload holds single values, the second mainly arrays in both forms, the third empty
  // and extreme values. The five-float array spans 0 to 65535, so one quantisation step is one
  // unit and whole numbers come back exactly. The four equal vec3 elements are quantised with hi =
  // lo, while the two vec4 elements stay plain, which lets them hold 6e-7 without loss.
  return {
      {
          {Op::U8, uint8_t{0x9C}},
          {Op::Bool, false},
          {Op::U16, uint16_t{0xBEEF}},
          {Op::I32, int32_t{-2000000000}},
          {Op::F32, 3.25f},
          {Op::Varint, uint32_t{300}},
          {Op::String, WideString::fromUtf8("h\xC3\xA9llo \xF0\x9F\x8C\x8D")},
          {Op::Ref, int32_t{7}},
          {Op::Rgb, rgbOf(0x102030)},
          {Op::Argb, ColorRGBA::fromFileWord(0x80FF0001)},
          {Op::Vec3, Vec3{1.5f, -2.0f, 1e30f}},
      },
      {
          {Op::IntArray, std::vector<int32_t>{0, 200, 32768, 5}},
          {Op::IntArray, std::vector<int32_t>{-1, std::numeric_limits<int32_t>::max()}},
          {Op::FloatArray, std::vector<float>{0.0f, 65535.0f, 1.0f, 2.0f, 30000.0f}},
          {Op::Vec2Array, std::vector<Float2>{{0, 8}, {65535, 8}, {3, 8}, {4, 8}}},
          {Op::Vec3Array, std::vector<Float4>{{1, 2, 3, 0}, {1, 2, 3, 0}, {1, 2, 3, 0}, {1, 2, 3, 0}}},
          {Op::Vec4Array, std::vector<Float4>{{1, 2, 3, 4}, {-5, 6e-7f, 7, 8}}},
          {Op::RgbArray, std::vector<ColorRGB>{rgbOf(0xFFFFFF), rgbOf(0x000000), rgbOf(0x7F8081)}},
      },
      {
          {Op::String, WideString()},
          {Op::FloatArray, std::vector<float>{0.1f, -0.2f, 1e-30f}},
          {Op::Vec3Array, std::vector<Float4>{{0.1f, 0.2f, 0.3f, 0}}},
          {Op::IntArray, std::vector<int32_t>{}},
          {Op::Varint, std::numeric_limits<uint32_t>::max()},
          {Op::RgbArray, std::vector<ColorRGB>{}},
          {Op::Bool, true},
      },
  };
}

TEST(PayloadCodec, EveryEncodingRoundTrips) {
  for (const auto& items : payloadTable()) {
    PayloadWriter w;
    for (const Item& it : items) write(w, it);
    const Bytes bytes = toBytes(w);
    PayloadReader r(bytes);
    for (std::size_t i = 0; i < items.size(); ++i) {
      bool ok = false;
      const Value v = read(r, items[i].op, ok);
      ASSERT_TRUE(ok) << "item " << i;
      // Variant equality compares the held alternative as well as the value.
      EXPECT_TRUE(v == items[i].value) << "item " << i;
    }
    // Matching values alone would not show that the last read used up its bytes; ending exactly at
    // the end does.
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(r.failed());
  }
}

// Every payload cut at every length, in both input modes: exactly the items whose
// last byte is inside the cut are read (with the values of the whole payload),
// every later read fails and leaves its output alone, and the cursor stops at the
// end of the last whole item. The cut bytes sit in a heap block of exactly that
// size, so an overread is caught by the address sanitizer.
TEST(PayloadCodec, TruncationAtEveryLengthFailsCleanly) {
  for (const auto& items : payloadTable()) {
    PayloadWriter w;
    std::vector<std::size_t> ends;
    for (const Item& it : items) {
      write(w, it);
      // ends[i] is the offset just past item i, taken from the writer's size after each item.
      ends.push_back(w.size());
    }
    const Bytes full = toBytes(w);
    // Runs up to and including the full size, so the uncut payload goes through the same checks
    // with nothing expected to fail.
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
      for (const bool owned : {false, true}) {
        SCOPED_TRACE(testing::Message() << "cut " << cut << (owned ? " owned" : " view"));
        const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        PayloadReader r(part);
        if (owned) {
          // The owned reader is told the full length but gets just the cut bytes, so its reads
          // have to stop at what has been filled and not at the announced size.
          ASSERT_TRUE(r.reset(static_cast<uint32_t>(full.size())));
          ASSERT_EQ(r.append(part), cut);
        }
        // Counts the items that end at or before the cut. The first payload's items end at 1, 2, 4
        // and 8, so a cut at 5 gives whole = 3 and an expected position of 4.
        std::size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= cut) ++whole;
        // Keeps reading after the first failure on purpose. With the first payload cut at 7 the
        // int32 fails with three bytes left; the later varint would fit in those bytes but must
        // fail too.
        for (std::size_t i = 0; i < items.size(); ++i) {
          bool ok = false;
          const Value v = read(r, items[i].op, ok);
          EXPECT_EQ(ok, i < whole) << "item " << i;
          EXPECT_TRUE(v == (i < whole ? items[i].value : sentinel(items[i].op))) << "item " << i;
        }
        EXPECT_EQ(r.failed(), whole < items.size());
        // A failed read puts the cursor back to where that item began, which is the end of the
        // item before it, or 0 if no item was whole.
        EXPECT_EQ(r.position(), whole == 0 ? 0 : ends[whole - 1]);
      }
    }
  }
}

// --- quantised arrays -------------------------------------------------------------

// A failure tells a cut payload (the bytes stop before the field does) from a
// malformed one (the field's own bytes contradict the payload).
TEST(PayloadCodec, FailureTellsACutFromAContradiction) {
  struct Case {
    const char* what;
    Op op;
    Bytes bytes;
    // The expected endedShort(): true when the bytes ran out, false when the field contradicts the
    // payload.
    bool cut;
  };
  Bytes countPastData;
  // The count is complete, but five elements can't fit in the single byte after it. That makes it
  // malformed and not cut.
  putI32(countPastData, 5);
  countPastData.push_back(1);
  Bytes negativeRgbCount;
  putI32(negativeRgbCount, -1);
  Bytes quantisedWithoutRange;
  // A count of -4 selects the quantised form, which needs lo and hi before its steps. Just lo
  // follows, yet this is expected as malformed, because the count itself was read whole and asks
  // for more than remains.
  putI32(quantisedWithoutRange, -4);
  putF32(quantisedWithoutRange, 0.0f);
  const std::vector<Case> cases = {
      {"nothing left for a float", Op::F32, {}, true},
      {"three bytes of a float", Op::F32, {0, 0, 0x80}, true},
      {"two bytes of a vec3", Op::Vec3, {1, 2}, true},
      {"a string without its 0 unit", Op::String, {'a', 0, 'b', 0}, true},
      {"half a string unit", Op::String, {'a'}, true},
      {"a varint cut after its continuation bit", Op::Varint, {0x80, 0x80}, true},
      {"a varint of six bytes", Op::Varint, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, false},
      {"two bytes of an array count", Op::IntArray, {5, 0}, true},
      {"an array count past the data", Op::IntArray, countPastData, false},
      {"a float array count past the data", Op::FloatArray, countPastData, false},
      {"a quantised array without its range", Op::FloatArray, quantisedWithoutRange, false},
      {"a negative rgb array count", Op::RgbArray, negativeRgbCount, false},
  };
  for (const Case& c : cases) {
    PayloadReader r(c.bytes);
    // Starts as true so that the check below shows the read cleared it.
    bool ok = true;
    read(r, c.op, ok);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_TRUE(r.failed()) << c.what;
    EXPECT_EQ(r.endedShort(), c.cut) << c.what;
    // The first failure decides; a later one of the other kind changes nothing.
    read(r, Op::RgbArray, ok);
    EXPECT_EQ(r.endedShort(), c.cut) << c.what;
  }
  uint32_t count = 0;
  PayloadReader list(countPastData);
  // Five entries of at least 4 bytes need 20 bytes, and one is left.
  EXPECT_FALSE(list.readCount(count, 4));
  EXPECT_FALSE(list.endedShort()) << "a list count past the data is malformed";
  PayloadReader fine(countPastData);
  int32_t v = 0;
  EXPECT_TRUE(fine.readInt32(v));
  EXPECT_FALSE(fine.endedShort());
  // The same flags must also read as clear after a rewind of a reader that never failed.
  fine.rewind();
  EXPECT_FALSE(fine.failed());
}

TEST(PayloadCodec, QuantisedFloatArrayDecodesHandComputedBytes) {
  // lo 0, hi 2^32: value = 65537 q exactly, where 1 / 65535 would give 65538 for q = 1.
  Bytes b;
  // The negative count marks the quantised form: -4 means four elements, followed by lo, hi and
  // one 16-bit step each, 4 + 8 + 8 = 20 bytes in total.
  putI32(b, -4);
  putF32(b, 0.0f);
  putF32(b, 4294967296.0f);
  for (uint16_t q : {0, 1, 2, 65535}) putU16(b, q);
  PayloadReader r(b);
  std::vector<float> v;
  ASSERT_TRUE(r.readFloatArray(v));
  EXPECT_EQ(v, (std::vector<float>{0.0f, 65537.0f, 131074.0f, 4294967296.0f}));
  EXPECT_TRUE(r.atEnd());
}

TEST(PayloadCodec, QuantisedVec3ArrayDecodesHandComputedBytes) {
  // Component x has hi = lo; y spans -2..2, so q = 32768 gives 4 * 65537 / 131072 - 2 =
  // 2^-15 and q = 65535 gives 2 - 2^-30, which is 2 in float; z spans 0..2^32.
  Bytes b;
  putI32(b, -2);
  // The three lo values come first, then the three hi values: x is 1..1, y is -2..2, z is 0..2^32.
  for (float f : {1.0f, -2.0f, 0.0f, 1.0f, 2.0f, 4294967296.0f}) putF32(b, f);
  // Steps are stored element by element, x y z and then x y z. The x steps are 0 and 65535, as far
  // apart as they can be, and both must still give 1 because the x range is empty.
  for (uint16_t q : {0, 32768, 1, 65535, 65535, 3}) putU16(b, q);
  PayloadReader r(b);
  std::vector<Float4> v;
  ASSERT_TRUE(r.readVec3Array(v));
  ASSERT_EQ(v.size(), 2u);
  // The fourth float is not in the payload and is expected as 0.
  EXPECT_EQ(v[0], (Float4{1.0f, 0.000030517578125f, 65537.0f, 0.0f}));
  EXPECT_EQ(v[1], (Float4{1.0f, 2.0f, 196611.0f, 0.0f}));
  EXPECT_TRUE(r.atEnd());
}

TEST(PayloadCodec, QuantisedVec2AndVec4ArraysUseLoThenHiPerComponent) {
  Bytes b2;
  putI32(b2, -1);
  // Lo is (10, 0) and hi is (10, 2^32). If the floats were taken as lo and hi in pairs, x would
  // span 10..0 and its step 9 would not give 10.
  for (float f : {10.0f, 0.0f, 10.0f, 4294967296.0f}) putF32(b2, f);
  putU16(b2, 9);
  putU16(b2, 2);
  PayloadReader r2(b2);
  std::vector<Float2> v2;
  ASSERT_TRUE(r2.readVec2Array(v2));
  EXPECT_EQ(v2, (std::vector<Float2>{{10.0f, 131074.0f}}));

  Bytes b4;
  putI32(b4, -1);
  // Four lo values of 0, then the four hi values; the differing steps 1, 2, 3 and 0 show up a
  // swapped component.
  for (float f : {0.0f, 0.0f, 0.0f, 0.0f, 4294967296.0f, 4294967296.0f, 4294967296.0f, 1.0f}) {
    putF32(b4, f);
  }
  for (uint16_t q : {1, 2, 3, 0}) putU16(b4, q);
  PayloadReader r4(b4);
  std::vector<Float4> v4;
  ASSERT_TRUE(r4.readVec4Array(v4));
  EXPECT_EQ(v4, (std::vector<Float4>{{65537.0f, 131074.0f, 196611.0f, 0.0f}}));
}

// A step q is weighted by q * 65537 / 2^32. For q = 65535 that is 1 - 2^-32, slightly below 1, so
// reaching hi relies on rounding to float. The comparisons are exact and not approximate, since a
// change of the formula could shift results by just the last bit.
TEST(PayloadCodec, DequantiseFormula) {
  struct Case {
    float lo, hi;
    uint16_t q;
    float expected;
  };
  const Case cases[] = {
      {0.0f, 4294967296.0f, 1, 65537.0f},
      {5.0f, 5.0f, 40000, 5.0f},  // hi = lo: every element is lo
      {-2.0f, 2.0f, 32768, 0.000030517578125f},
      {0.0f, 65535.0f, 65535, 65535.0f},  // 65535 (1 - 2^-32) rounds to 65535
      {0.0f, 1.0f, 0, 0.0f},
      {-std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), 65535,
       std::numeric_limits<float>::max()},  // no overflow in hi - lo
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dequantise(c.lo, c.hi, c.q), c.expected) << c.lo << ".." << c.hi << " q " << c.q;
  }
}

TEST(PayloadCodec, WriterQuantisesFourElementsAndKeepsThreePlain) {
  PayloadWriter w;
  w.writeFloatArray(std::vector<float>{0.1f, 0.2f, 0.3f});
  Bytes plain;
  // Three elements are below the size at which the writer quantises, so the count is positive and
  // the floats follow unchanged.
  putI32(plain, 3);
  for (float f : {0.1f, 0.2f, 0.3f}) putF32(plain, f);
  EXPECT_EQ(toBytes(w), plain);

  // q is the integer part of (value - lo) * 65535 / (hi - lo): 0.5 gives 32767.
  w.clear();
  // 0.5 * 65535 is 32767.5, which is cut to 32767. The float nearest to a third lies slightly
  // above it, so its product is about 21845.0007 and gives 21845.
  w.writeFloatArray(std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f / 3.0f});
  Bytes quantised;
  putI32(quantised, -4);
  putF32(quantised, 0.0f);
  putF32(quantised, 1.0f);
  for (uint16_t q : {0, 32767, 65535, 21845}) putU16(quantised, q);
  EXPECT_EQ(toBytes(w), quantised);

  // hi = lo: q = integer part of (value - lo) * 1 = 0.
  w.clear();
  w.writeFloatArray(std::vector<float>{7.0f, 7.0f, 7.0f, 7.0f});
  Bytes flat;
  putI32(flat, -4);
  putF32(flat, 7.0f);
  putF32(flat, 7.0f);
  for (int i = 0; i < 4; ++i) putU16(flat, 0);
  EXPECT_EQ(toBytes(w), flat);
  // Reads the hand-built bytes and not the writer's, to show that an empty range turns each step
  // back into lo.
  PayloadReader r(flat);
  std::vector<float> v;
  ASSERT_TRUE(r.readFloatArray(v));
  EXPECT_EQ(v, (std::vector<float>(4, 7.0f)));
}

TEST(PayloadCodec, WritingWhatWasReadGivesTheSameSteps) {
  // Saved state is read back and written again on every visit: a step that
  // came back one lower each time would walk the value away.
  struct Range {
    float lo;
    float hi;
  };
  const Range ranges[] = {{-14.0f, 14.0f}, {0.0f, 1.0f},      {0.0f, 7.0f},    {-1.0f, 1.0f},
                          {2.0f, 4.0f},    {-3.0e4f, 3.0e4f}, {0.001f, 0.002f}};
  // Goes through each of the 65536 steps for each range and counts the ones that change, so a
  // broken formula gives one message per range and not thousands.
  for (const Range& r : ranges) {
    int moved = 0;
    // The counter is wider than a step: a uint16_t would wrap from 65535 to 0 and the loop would
    // not end.
    for (uint32_t q = 0; q <= 65535; ++q) {
      const auto step = static_cast<uint16_t>(q);
      // 65537 / 2^32 is slightly less than 1 / 65535, and float rounding adds its own error, so a
      // dequantised value can lie just below its step. Plain truncation would then give q - 1;
      // quantise has to take such a value as the step itself.
      if (quantise(dequantise(r.lo, r.hi, step), r.lo, r.hi) != step) ++moved;
    }
    EXPECT_EQ(moved, 0) << r.lo << ".." << r.hi;
  }
  // An array written, read and written again is the same bytes.
  std::vector<float> values;
  // Gives 29 whole numbers from -14 to 14. Most of them fall between two steps, so the first write
  // does change them; it is the second write that must change nothing more.
  for (int i = 0; i <= 28; ++i) values.push_back(static_cast<float>(i) - 14.0f);
  PayloadWriter first;
  first.writeFloatArray(values);
  PayloadReader in(first.bytes());
  std::vector<float> back;
  ASSERT_TRUE(in.readFloatArray(back));
  // A separate writer, so that the first one's bytes remain there to compare with.
  PayloadWriter second;
  second.writeFloatArray(back);
  EXPECT_EQ(toBytes(second), toBytes(first));
  // With one step per unit: a fresh value a hair under a step takes it; half
  // a step under still takes the integer part.
  EXPECT_EQ(quantise(32767.998f, 0.0f, 65535.0f), 32768);
  EXPECT_EQ(quantise(32767.5f, 0.0f, 65535.0f), 32767);
  EXPECT_EQ(quantise(32767.0f, 0.0f, 65535.0f), 32767);
}

TEST(PayloadCodec, WriterQuantisedVec3ArrayBytes) {
  // Per-component lo/hi, vec3 elements with their fourth float ignored.
  const std::vector<Float4> in = {{0, 10, -1, 99}, {3, 10, 1, 99}, {1, 10, 0, 99}, {2, 10, 1, 99}};
  PayloadWriter w;
  w.writeVec3Array(in);
  Bytes expected;
  putI32(expected, -4);
  for (float f : {0.0f, 10.0f, -1.0f, 3.0f, 10.0f, 1.0f}) putF32(expected, f);
  // In x, 1 of 3 gives 21845 and 2 of 3 gives 43690. In y, hi = lo gives 0. In z the value 0 lies
  // halfway through -1..1, so 32767.5 is cut to 32767. The 99s must not appear in the bytes or
  // widen a range.
  for (uint16_t q : {0, 0, 0, 65535, 0, 65535, 21845, 0, 32767, 43690, 0, 65535}) {
    putU16(expected, q);
  }
  EXPECT_EQ(toBytes(w), expected);
}

TEST(PayloadCodec, QuantisedRoundTripMovesEachComponentByAtMostOneStep) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    // Unsigned arithmetic wraps, which makes this sequence the same on each run and platform.
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly, so the quotient lies in 0 up to but not including 1,
    // and the result runs from -1000 to just under 1000.
    return static_cast<float>(seed >> 8) / 16777216.0f * 2000.0f - 1000.0f;
  };
  std::vector<Float4> in(500);
  // A braced list is evaluated left to right, so the four calls happen in a fixed order. The
  // factors give the components very different ranges, which would show up a range shared between
  // them.
  for (Float4& e : in) e = {next(), next() * 0.001f, next() * 1000.0f, next()};
  PayloadWriter w;
  w.writeVec4Array(in);
  // 4 bytes of count, 32 for the four lo and four hi floats, and 8 per element for four steps:
  // 4036 bytes for 500 elements.
  EXPECT_EQ(w.size(), 4 + 32 + 8 * in.size());
  PayloadReader r(w.bytes());
  std::vector<Float4> out;
  ASSERT_TRUE(r.readVec4Array(out));
  ASSERT_EQ(out.size(), in.size());
  for (int c = 0; c < 4; ++c) {
    float lo = in[0][c], hi = in[0][c];
    for (const Float4& e : in) {
      lo = std::min(lo, e[c]);
      hi = std::max(hi, e[c]);
    }
    // One step, plus float rounding of values of this magnitude.
    const float step = (hi - lo) / 65535.0f;
    const float slack = std::max(std::abs(lo), std::abs(hi)) * 1e-6f;
    for (std::size_t i = 0; i < in.size(); ++i) {
      // Quantising cuts off the fraction, so a value moves down by up to one step. This line
      // bounds that loss; the next allows a rise of no more than float rounding.
      EXPECT_LE(in[i][c] - out[i][c], step + slack) << "component " << c << " element " << i;
      EXPECT_GE(in[i][c] - out[i][c], -slack) << "component " << c << " element " << i;
    }
  }
}

TEST(PayloadCodec, NonFiniteValuesQuantiseToTheFiniteRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  PayloadWriter w;
  // The finite values 1 and 3 alone set the range. NaN and -inf then take step 0 and read back as
  // 1, while inf takes step 65535 and reads back as 3.
  w.writeFloatArray(std::vector<float>{nan, 1.0f, inf, -inf, 3.0f});
  PayloadReader r(w.bytes());
  std::vector<float> v;
  ASSERT_TRUE(r.readFloatArray(v));
  EXPECT_EQ(v, (std::vector<float>{1.0f, 1.0f, 3.0f, 1.0f, 3.0f}));

  // A component without any finite value gets lo = hi = 0.
  w.clear();
  w.writeVec2Array(std::vector<Float2>{{nan, 1}, {inf, 2}, {-inf, 3}, {nan, 4}});
  PayloadReader r2(w.bytes());
  std::vector<Float2> v2;
  ASSERT_TRUE(r2.readVec2Array(v2));
  ASSERT_EQ(v2.size(), 4u);
  for (const Float2& e : v2) EXPECT_EQ(e.x, 0.0f);
  // The y component must keep its own range 1..4, although x has none.
  EXPECT_EQ(v2[3].y, 4.0f);

  EXPECT_EQ(quantise(nan, 0.0f, 1.0f), 0);
  EXPECT_EQ(quantise(inf, 0.0f, 1.0f), 65535);
  EXPECT_EQ(quantise(-inf, 0.0f, 1.0f), 0);
  // An infinite bound gives step 0 even for a finite value.
  EXPECT_EQ(quantise(0.5f, 0.0f, inf), 0);
  // Values outside the range are clamped to its end steps; converting an out-of-range float
  // straight to an integer would be undefined.
  EXPECT_EQ(quantise(2.0f, 0.0f, 1.0f), 65535);
  EXPECT_EQ(quantise(-1.0f, 0.0f, 1.0f), 0);
}

// --- int arrays and varints -------------------------------------------------------

TEST(PayloadCodec, IntArrayFormChoice) {
  struct Case {
    // An array takes the varint form, marked by a negative count, when its values lie in 0..32768;
    // a single value outside turns the whole array plain. So {1, 32768, 0} takes 4 + 1 + 3 + 1 = 9
    // bytes, and {1, 32769, 0} takes 4 + 3 * 4 = 16.
    std::vector<int32_t> values;
    int32_t count;  // the first int32 written
    std::size_t size;
  };
  const Case cases[] = {
      {{0}, -1, 5},    {{32768}, -1, 7},  // 0x80 0x80 0x02
      {{32769}, 1, 8}, {{-1}, 1, 8},     {{}, 0, 4}, {{1, 32768, 0}, -3, 9}, {{1, 32769, 0}, 3, 16},
  };
  for (const Case& c : cases) {
    PayloadWriter w;
    w.writeIntArray(c.values);
    // Stops the test on a wrong size, since the memcpy below needs at least four bytes.
    ASSERT_EQ(w.size(), c.size) << "first value " << (c.values.empty() ? 0 : c.values[0]);
    int32_t count;
    std::memcpy(&count, w.bytes().data(), 4);
    EXPECT_EQ(count, c.count);
    PayloadReader r(w.bytes());
    // Starts non-empty, so reading the empty array has to clear it.
    std::vector<int32_t> back{42};
    ASSERT_TRUE(r.readIntArray(back));
    EXPECT_EQ(back, c.values);
  }
}

TEST(PayloadCodec, VarintBytes) {
  struct Case {
    uint32_t value;
    Bytes bytes;
  };
  // Each byte carries seven bits, lowest group first, with the top bit set while more follow: 128
  // is 0x80 0x01. 0xFFFFFFFF fills four bytes with 28 bits and leaves four bits, 0x0F, for the
  // fifth.
  const Case cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {16384, {0x80, 0x80, 0x01}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const Case& c : cases) {
    PayloadWriter w;
    w.writeVarint(c.value);
    EXPECT_EQ(toBytes(w), c.bytes) << c.value;
    PayloadReader r(c.bytes);
    uint32_t v = 0;
    ASSERT_TRUE(r.readVarint(v));
    EXPECT_EQ(v, c.value);
  }
}

TEST(PayloadCodec, VarintMalformed) {
  struct Case {
    Bytes bytes;
    bool ok;
    uint32_t value;
  };
  // Five bytes is the longest form. The fifth supplies bits 28 to 31 from its low four bits, so
  // 0x7F there counts as 0x0F, while a set top bit in it is an error.
  const Case cases[] = {
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, false, 0},  // six bytes
      {{0x80, 0x80, 0x80, 0x80, 0x80}, false, 0},        // fifth byte asks for a sixth
      {{0x80}, false, 0},                                // cut off
      {{}, false, 0},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, true, 0xFFFFFFFF},  // bits past 32 dropped
  };
  for (const Case& c : cases) {
    PayloadReader r(c.bytes);
    uint32_t v = 7;
    EXPECT_EQ(r.readVarint(v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 7u);
    EXPECT_EQ(r.failed(), !c.ok);
  }
  // An overlong varint inside a varint intarray fails the whole array.
  Bytes b;
  // Two varints are announced and seven bytes follow, so the count passes its check. The failure
  // comes after the first element, 1, has been decoded, and the output must still hold its old
  // contents.
  putI32(b, -2);
  for (uint8_t x : {0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}) b.push_back(x);
  PayloadReader r(b);
  std::vector<int32_t> v{5};
  EXPECT_FALSE(r.readIntArray(v));
  EXPECT_EQ(v, std::vector<int32_t>{5});
}

// readVarints is defined as that many readVarint calls: same values, same
// count read, same cursor and error, wherever the run meets the end.
TEST(PayloadCodec, VarintRunReadsAsOneByOne) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t count;
  };
  // Seven varints of one, two, three and five bytes: 5, 128, 65535, 127, 0xFFFFFFFF, 16385 and 0.
  const Bytes mixed = {0x05, 0x80, 0x01, 0xFF, 0xFF, 0x03, 0x7F, 0xFF,
                       0xFF, 0xFF, 0xFF, 0x0F, 0x81, 0x80, 0x01, 0x00};
  Bytes cut = mixed;
  // Starts an eighth varint that never ends, so a run of eight must deliver seven values and then
  // fail.
  cut.push_back(0x80);
  Bytes overlongInside = {0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  const Case cases[] = {
      {"all, the last ones near the end", mixed, 7},
      {"fewer than there are", mixed, 3},
      {"none", mixed, 0},
      {"more than there are", mixed, 9},
      {"cut off at the end", cut, 8},
      {"overlong with bytes after it", overlongInside, 3},
      {"overlong at the end", {0x02, 0x80, 0x80, 0x80, 0x80, 0x80}, 2},
      {"empty", {}, 1},
  };
  for (const Case& c : cases) {
    // The reference result: single reads up to the first failure. Its cursor and error state are
    // compared below as well as its values.
    PayloadReader one(c.bytes);
    std::vector<uint32_t> expected;
    for (std::size_t i = 0; i < c.count; ++i) {
      uint32_t v = 0;
      if (!one.readVarint(v)) break;
      expected.push_back(v);
    }
    PayloadReader run(c.bytes);
    // Filled with a marker so that entries past the number read can be checked as untouched.
    std::vector<uint32_t> got(c.count, 0xABCDEF);
    const std::size_t n = run.readVarints(got);
    ASSERT_EQ(n, expected.size()) << c.what;
    for (std::size_t i = 0; i < c.count; ++i)
      EXPECT_EQ(got[i], i < n ? expected[i] : 0xABCDEFu) << c.what << " " << i;
    EXPECT_EQ(run.failed(), one.failed()) << c.what;
    EXPECT_EQ(run.position(), one.position()) << c.what;
  }
  // Sticky: nothing is read once the reader has failed.
  PayloadReader r(mixed);
  std::vector<uint32_t> v(20);
  // Asking for 20 delivers the seven there are and leaves the reader failed, so the next request,
  // even for one value, gives 0.
  EXPECT_EQ(r.readVarints(v), 7u);
  EXPECT_EQ(r.readVarints(std::span(v).first(1)), 0u);
  EXPECT_TRUE(r.failed());
}

TEST(PayloadCodec, Vec3ArrayIntoPoints) {
  // The three counts cover the empty array, the plain form (2) and the quantised form (40), since
  // both output types must give the same numbers in each.
  for (std::size_t count : {std::size_t{0}, std::size_t{2}, std::size_t{40}}) {
    std::vector<Float4> values;
    for (std::size_t i = 0; i < count; ++i)
      values.push_back({static_cast<float>(i), -0.5f * static_cast<float>(i), 3.0f, 0.0f});
    PayloadWriter w;
    w.writeVec3Array(values);
    PayloadReader a(w.bytes());
    PayloadReader b(w.bytes());
    std::vector<Float4> wide;
    // Holds an old point, so a count of 0 must empty it and the other counts must replace it.
    std::vector<Vec3> points{Vec3{1, 2, 3}};
    ASSERT_TRUE(a.readVec3Array(wide));
    ASSERT_TRUE(b.readVec3Array(points));
    ASSERT_EQ(points.size(), wide.size());
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(points[i].x, wide[i].x);
      EXPECT_EQ(points[i].y, wide[i].y);
      EXPECT_EQ(points[i].z, wide[i].z);
    }
    EXPECT_TRUE(b.atEnd());
  }
  // A cut array leaves the points as they were.
  Bytes bytes;
  // Two points need 24 bytes and only one float follows.
  putI32(bytes, 2);
  putF32(bytes, 1.0f);
  PayloadReader r(bytes);
  std::vector<Vec3> points{Vec3{1, 2, 3}};
  EXPECT_FALSE(r.readVec3Array(points));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].x, 1.0f);
}

// --- hostile counts ---------------------------------------------------------------

// Each case: a count followed by 16 zero bytes. Success only when the 16 bytes hold
// every element, and a failure leaves the output (and its capacity) untouched.
TEST(PayloadCodec, ArrayCountsAreCheckedAgainstTheRemainingBytes) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    Op op;
    int32_t count;
    bool ok;
  };
  // With 16 bytes left, plain ints and floats fit 4 times. A varint takes at least one byte, so
  // -16 fits and -17 doesn't. A quantised float array needs 8 bytes of range and 2 per element: -4
  // takes 16, -5 takes 18. For vectors the range alone is 16 bytes or more, so -1 already fails.
  // kMin has no positive int32 counterpart, and kMax times an element size overflows 32 bits, so
  // the check needs wider arithmetic.
  const Case cases[] = {
      {Op::IntArray, 4, true},      {Op::IntArray, 5, false},      {Op::IntArray, -16, true},
      {Op::IntArray, -17, false},   {Op::IntArray, kMax, false},   {Op::IntArray, kMin, false},
      {Op::FloatArray, 4, true},    {Op::FloatArray, 5, false},    {Op::FloatArray, -4, true},
      {Op::FloatArray, -5, false},  {Op::FloatArray, kMin, false}, {Op::Vec2Array, 2, true},
      {Op::Vec2Array, 3, false},    {Op::Vec2Array, -1, false},    {Op::Vec3Array, 1, true},
      {Op::Vec3Array, 2, false},    {Op::Vec3Array, -1, false},    {Op::Vec3Array, kMin, false},
      {Op::Vec3Array, kMax, false}, {Op::Vec4Array, 1, true},      {Op::Vec4Array, 2, false},
      {Op::Vec4Array, -1, false},   {Op::RgbArray, 4, true},       {Op::RgbArray, 5, false},
      {Op::RgbArray, -1, false},
  };
  for (const Case& c : cases) {
    Bytes b;
    putI32(b, c.count);
    b.resize(b.size() + 16, 0);
    PayloadReader r(b);
    bool ok = false;
    const Value v = read(r, c.op, ok);
    EXPECT_EQ(ok, c.ok) << "op " << static_cast<int>(c.op) << " count " << c.count;
    if (!c.ok) {
      EXPECT_TRUE(v == sentinel(c.op)) << "op " << static_cast<int>(c.op) << " count " << c.count;
      // The count is given back too: a refused array leaves the cursor in front of it.
      EXPECT_EQ(r.position(), 0u);
    }
  }
}

TEST(PayloadCodec, ReadCountBoundsListLengths) {
  struct Case {
    int32_t count;
    // The least number of bytes one list entry can take. The count is accepted while count *
    // minBytes is at most the 16 bytes left: 4 * 4 fits, 5 * 4 = 20 doesn't.
    std::size_t minBytes;
    bool ok;
  };
  const Case cases[] = {{4, 4, true},
                        {5, 4, false},
                        {16, 1, true},
                        {17, 1, false},
                        {0, 4, true},
                        {-1, 1, false},
                        {std::numeric_limits<int32_t>::max(), 1, false}};
  for (const Case& c : cases) {
    Bytes b;
    putI32(b, c.count);
    b.resize(b.size() + 16, 0);
    PayloadReader r(b);
    uint32_t n = 99;
    EXPECT_EQ(r.readCount(n, c.minBytes), c.ok) << c.count;
    EXPECT_EQ(n, c.ok ? static_cast<uint32_t>(c.count) : 99u);
  }
}

// --- strings, colours, bools, refs ------------------------------------------------

TEST(PayloadCodec, StringNeedsItsZeroUnit) {
  // The terminator is a whole 16-bit unit, so the last case, with two units and a single zero
  // byte, is still unterminated.
  const Bytes cases[] = {{}, {'a'}, {'a', 0}, {'a', 0, 'b'}, {'a', 0, 'b', 0, 0}};
  for (const Bytes& b : cases) {
    PayloadReader r(b);
    WideString s = WideString::fromUtf8("x");
    EXPECT_FALSE(r.readString(s)) << b.size();
    EXPECT_EQ(s, WideString::fromUtf8("x"));
  }
  const Bytes empty = {0, 0, 'z'};
  PayloadReader r(empty);
  WideString s = WideString::fromUtf8("x");
  ASSERT_TRUE(r.readString(s));
  EXPECT_TRUE(s.empty());
  // Just the two terminator bytes are consumed; 'z' is left for the next field.
  EXPECT_EQ(r.position(), 2u);
}

TEST(PayloadCodec, StringWithZeroUnitIsWrittenUpToIt) {
  const char16_t units[] = {u'a', 0, u'b'};
  PayloadWriter w;
  // The length 3 includes the inner zero. Writing past it would make a reader stop there and take
  // 'b' as the start of the next field. The 0x5A shows that the next field follows the terminator
  // directly.
  w.writeString(WideString(units, 3));
  w.writeUint8(0x5A);
  EXPECT_EQ(toBytes(w), (Bytes{'a', 0, 0, 0, 0x5A}));
}

TEST(PayloadCodec, RgbTopByteIgnoredAndWrittenAsFF) {
  Bytes b;
  // The word is stored low byte first, so the bytes are blue, green, red and then the top byte, in
  // which the two words differ.
  putU32(b, 0x00336699);
  putU32(b, 0x12336699);
  PayloadReader r(b);
  ColorRGB a, c;
  ASSERT_TRUE(r.readRgb(a));
  ASSERT_TRUE(r.readRgb(c));
  EXPECT_EQ(a, c);
  EXPECT_EQ(a, (ColorRGB{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f}));
  PayloadWriter w;
  w.writeRgb(a);
  EXPECT_EQ(toBytes(w), (Bytes{0x99, 0x66, 0x33, 0xFF}));
}

TEST(PayloadCodec, BoolReadsAnyNonZeroAsTrueAndWritesOneOrZero) {
  const Bytes b = {0, 1, 2, 0xFF};
  PayloadReader r(b);
  bool v[4];
  for (bool& x : v) ASSERT_TRUE(r.readBool(x));
  EXPECT_FALSE(v[0]);
  EXPECT_TRUE(v[1] && v[2] && v[3]);
  PayloadWriter w;
  w.writeBool(true);
  w.writeBool(false);
  EXPECT_EQ(toBytes(w), (Bytes{1, 0}));
}

TEST(PayloadCodec, ClassifyRef) {
  struct Case {
    int32_t index;
    std::size_t tableSize;
    RefKind kind;
  };
  // Index 0 is None whatever the table size, and 1 up to tableSize - 1 is Object. A negative index
  // must be refused before it is compared with the unsigned size, where it would turn into a huge
  // number.
  const Case cases[] = {
      {0, 5, RefKind::None},     {1, 5, RefKind::Object},
      {4, 5, RefKind::Object},   {5, 5, RefKind::Invalid},
      {-1, 5, RefKind::Invalid}, {1, 1, RefKind::Invalid},
      {0, 1, RefKind::None},     {std::numeric_limits<int32_t>::min(), 5, RefKind::Invalid},
  };
  for (const Case& c : cases) EXPECT_EQ(classifyRef(c.index, c.tableSize), c.kind) << c.index;
}

// --- the reader's buffer ----------------------------------------------------------

TEST(PayloadCodec, OwnedBufferTakesExactlyItsLength) {
  PayloadReader r;
  uint8_t x;
  EXPECT_FALSE(r.readUint8(x));  // L = 0
  // Reset also clears the failure left by the read above.
  ASSERT_TRUE(r.reset(5));
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.size(), 5u);
  const Bytes in = {1, 2, 3};
  EXPECT_EQ(r.append(in), 3u);
  EXPECT_FALSE(r.complete());
  int32_t i;
  EXPECT_FALSE(r.readInt32(i));  // only three bytes filled so far
  // Moves the cursor back and clears the failure but keeps the three filled bytes, so the next
  // append supplies the fourth.
  r.rewind();
  EXPECT_TRUE(r.append(4));
  // One place is left, so just the 5 is taken, and the return value tells the caller how many
  // bytes were used.
  EXPECT_EQ(r.append(Bytes{5, 6, 7}), 1u);
  EXPECT_FALSE(r.append(8));
  EXPECT_TRUE(r.complete());
  EXPECT_EQ(Bytes(r.bytes().begin(), r.bytes().end()), (Bytes{1, 2, 3, 4, 5}));
  ASSERT_TRUE(r.readInt32(i));
  EXPECT_EQ(i, 0x04030201);
  ASSERT_TRUE(r.readUint8(x));
  EXPECT_TRUE(r.atEnd());

  // A copy taken mid-payload goes on independently.
  ASSERT_TRUE(r.reset(2));
  ASSERT_TRUE(r.append(9));
  PayloadReader copy = r;
  // Completes the copy alone: the original still has one byte filled, so the two don't share a
  // buffer.
  ASSERT_TRUE(copy.append(10));
  EXPECT_EQ(r.filled(), 1u);
  uint16_t u;
  ASSERT_TRUE(copy.readUint16(u));
  EXPECT_EQ(u, 0x0A09);

  const Bytes outside = {1};
  PayloadReader view(outside);
  // A reader over outside bytes has no buffer of its own to fill, so append refuses.
  EXPECT_FALSE(view.append(2));
}

TEST(PayloadCodec, FailureIsSticky) {
  Bytes b;
  putI32(b, -1);  // rgbarray count: malformed
  // Leaves eight bytes after the count, so the byte read below fails because of the earlier error
  // and not for lack of data.
  b.resize(12, 0);
  PayloadReader r(b);
  std::vector<ColorRGB> c;
  EXPECT_FALSE(r.readRgbArray(c));
  uint8_t x = 3;
  EXPECT_FALSE(r.readUint8(x));
  EXPECT_EQ(x, 3);
  EXPECT_TRUE(r.failed());
  // After the rewind the same four bytes read without trouble as a plain int32; it was their use
  // as a count that was refused.
  r.rewind();
  int32_t n;
  EXPECT_TRUE(r.readInt32(n));
  EXPECT_EQ(n, -1);
}

}  // namespace
}  // namespace kwm
