// Text images: the line splitting rule, the down-sampling formula, sizes,
// alignments, the property checks, blocking, the record, face resolution and
// golden sheets of the alignments, styles and supersampling levels.
//
// Fonts: every face named here is one scripts/setup.sh installs
// (fonts-liberation: "Liberation Sans", "Liberation Serif", "Liberation Mono"),
// or "Arial", which fontconfig's metric aliases give Liberation Sans. The
// goldens are exact (tolerance 0): FreeType's one-bit rendering of a given
// face file at a given size is deterministic, and the only inputs are those
// faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "golden.h"
#include "images/image_text.h"
#include "images/register.h"
#include "images/text_font.h"
#include "images/text_layout.h"
#include "scene/scene_node.h"
#include "scene/world_object.h"

namespace kwm::images {
namespace {

// The view stops at the first NUL, so a text with a NUL inside cannot be made with this;
// SplittingRule builds that case with an explicit length.
WideString W(const char16_t* s) { return WideString(std::u16string_view(s)); }

// The store holds the bottom row first, four bytes a pixel with alpha last, so the row is flipped:
// in a picture 30 high, yFromTop 0 reads stored row 29. Nothing is checked, so x and yFromTop must
// lie inside the picture.
uint8_t alphaAt(const ImageText& image, int x, int yFromTop) {
  const int row = image.height() - 1 - yFromTop;
  return image.pixels()[(static_cast<size_t>(row) * image.width() + x) * 4 + 3];
}

// The ink's bounding box in picture coordinates (y down); empty when no
// pixel has alpha.
struct Ink {
  // The start values are chosen so that the first inked pixel replaces all four. Until then x1
  // stays -1, which is what empty() tests, and x0 and y0 are too large for sensible arithmetic.
  // All bounds are inclusive: a width is x1 - x0 + 1.
  int x0 = std::numeric_limits<int>::max(), y0 = std::numeric_limits<int>::max(), x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};
// Any alpha above 0 counts as ink, so a background opacity that gives a non-zero alpha would make
// the whole picture ink. The tests calling this leave the background at its default.
Ink inkOf(const ImageText& image) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (alphaAt(image, x, y) > 0) {
        ink.x0 = std::min(ink.x0, x);
        ink.y0 = std::min(ink.y0, y);
        ink.x1 = std::max(ink.x1, x);
        ink.y1 = std::max(ink.y1, y);
      }
  return ink;
}

// The number of lines is one more than the number of line feeds, but a run of feeds separates only
// once and the lines left over come out empty at the end. So "a\n\nb" has two feeds and three
// lines: "a", "b" and "". In "a\rb" there is no feed, so only one line is returned and "b" is
// dropped. With the NUL, the feed behind it still counts, which gives the second, empty line.
TEST(TextLines, SplittingRule) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {u"", {u""}},
      {u"Hi", {u"Hi"}},
      {u"a\n\nb", {u"a", u"b", u""}},
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\n", {u"a", u""}},
      // Line feeds at the start give an empty first line.
      {u"\n\na", {u"", u"a", u""}},
      // A carriage return ends a line but does not count as one.
      {u"a\rb", {u"a"}},
      // A NUL ends the text.
      {std::u16string(u"a\0b\nc", 5), {u"a", u""}},
  };
  for (const Case& c : cases) {
    const std::vector<std::u16string_view> got = splitTextLines(c.text);
    std::vector<std::u16string> lines(got.begin(), got.end());
    EXPECT_EQ(lines, c.lines) << WideString(c.text).toUtf8();
  }
}

// Each sample adds the foreground if covered and the background if not, and the sum is divided by
// the number of samples, rounding down. Two of four at 255 give 510 >> 2 = 127, eight of sixteen
// give 2040 >> 4 = 127, and one of four over 63 gives 444 >> 2 = 111.
TEST(TextCoverage, DownSamplingFormula) {
  struct Case {
    const char* what;
    // Samples along one side of a pixel, so the list for a single pixel must hold factor * factor
    // entries.
    int32_t factor;
    std::vector<uint8_t> samples;
    uint8_t foreground, background;
    uint8_t alpha;
  };
  const Case cases[] = {
      {"two of four covered", 2, {255, 255, 0, 0}, 255, 0, 127},
      {"all four covered", 2, {255, 255, 255, 255}, 255, 0, 255},
      {"none covered", 2, {0, 0, 0, 0}, 255, 0, 0},
      {"one sample", 1, {255}, 255, 0, 255},
      {"sixteen covered", 4, std::vector<uint8_t>(16, 255), 255, 0, 255},
      {"half of sixteen", 4, {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}, 255, 0, 127},
      {"half foreground opacity", 2, {255, 255, 255, 255}, 127, 0, 127},
      {"background shows where nothing is", 2, {0, 0, 0, 0}, 255, 63, 63},
      {"both, one of four", 2, {255, 0, 0, 0}, 255, 63, (255 + 3 * 63) >> 2},
  };
  for (const Case& c : cases) {
    // The colour is written as blue, green, red and is not scaled by the alpha: the same 0, 128,
    // 255 is expected even when nothing is covered and alpha is 0. The half channel, 127.5, goes
    // up to 128, whereas alpha rounds down.
    const std::vector<uint8_t> px =
        downSampleCoverage(c.samples, 1, 1, c.factor, c.foreground, c.background, ColorRGB{1.0f, 0.5f, 0.0f});
    ASSERT_EQ(px.size(), 4u) << c.what;
    EXPECT_EQ(px[3], c.alpha) << c.what;
    EXPECT_EQ(px[0], 0) << c.what << ": blue";
    EXPECT_EQ(px[1], 128) << c.what << ": green";
    EXPECT_EQ(px[2], 255) << c.what << ": red";
  }
  // The canvas's top row becomes the store's last row.
  const std::vector<uint8_t> px = downSampleCoverage(std::vector<uint8_t>{255, 0}, 1, 2, 1, 255, 0, {});
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[7], 255);
}

TEST(TextImage, DefaultRendersHiAtHalfTheCanvasLineHeight) {
  ImageText image;
  ASSERT_TRUE(image.render());
  EXPECT_EQ(image.text(), W(u"Hi"));
  EXPECT_EQ(image.fontName(), W(u"Arial"));
  EXPECT_EQ(image.fontSize(), 30);
  EXPECT_EQ(image.antiAlias(), 2);
  EXPECT_EQ(image.textAlignment(), 4);
  // The canvas font is 60 high; one line of it, halved.
  FontRequest request;
  request.face = W(u"Arial");
  // The session is asked for the font size times the anti-alias factor, 30 * 2 = 60, which is the
  // size the image draws at before it is scaled down.
  request.height = 60;
  const auto font = FontSession::open(request);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->lineHeight(), 60);
  const int32_t lineHeight = font->lineHeight();
  const LineLayout hi = font->layOut(u"Hi");
  EXPECT_EQ(image.height(), lineHeight / 2);
  // The canvas width is halved as an integer, so an odd width loses its last half pixel. No margin
  // is added here, unlike for the italic "f" in OverhangsWidenTheBlock.
  EXPECT_EQ(image.width(), static_cast<int32_t>(hi.width / 2));
  EXPECT_TRUE(image.isAvailable());
  EXPECT_TRUE(image.changed());
  EXPECT_FALSE(image.opaque());
  EXPECT_EQ(image.sourceFormat(), 32);
  // Black ink, fully covered inside the strokes, clear around them.
  bool full = false, clear = false;
  // Or-ing the three colour bytes gives 0 only if each is 0, so this holds the colour to black
  // even in pixels whose alpha is 0.
  for (size_t i = 0; i < image.pixels().size(); i += 4) {
    EXPECT_EQ(image.pixels()[i] | image.pixels()[i + 1] | image.pixels()[i + 2], 0);
    full |= image.pixels()[i + 3] == 255;
    clear |= image.pixels()[i + 3] == 0;
  }
  EXPECT_TRUE(full);
  EXPECT_TRUE(clear);
}

TEST(TextImage, EmptyLinesAreMeasuredAsLines) {
  ImageText one, three;
  // An unblocked setter renders at once, so the sizes can be read straight after it.
  three.setText(W(u"a\n\nb"));
  one.setText(W(u"a"));
  ASSERT_GT(one.height(), 0);
  EXPECT_EQ(three.height(), 3 * one.height());
  // "a" and "b" stand in the first two lines; the third, empty, is left.
  const Ink ink = inkOf(three);
  EXPECT_LT(ink.y1, 2 * one.height());
  EXPECT_GE(ink.y1, one.height());
}

TEST(TextImage, AlignmentsPlaceTheBlockInAFixedImage) {
  for (int32_t alignment = 0; alignment <= 8; ++alignment) {
    ImageText image;
    // While the image is blocked the setters only store their values; the one unblock below draws
    // the picture with all of them together.
    image.blockCache(true);
    image.setImageWidth(160);
    image.setImageHeight(80);
    image.setFontSize(20);
    image.setTextAlignment(alignment);
    image.blockCache(false);
    ASSERT_EQ(image.width(), 160);
    ASSERT_EQ(image.height(), 80);
    const Ink ink = inkOf(image);
    ASSERT_FALSE(ink.empty()) << alignment;
    // The alignment is 3 * v + h, with h running left, centre, right and v top, middle, bottom.
    // Alignment 5 gives h = 2 and v = 1: right, middle.
    const int h = alignment % 3, v = alignment / 3;
    // "Hi" is about 20 x 14 pixels of ink in a 20-pixel-high block.
    const int expectedX[] = {0, 80 - (ink.x1 - ink.x0 + 1) / 2, 159 - (ink.x1 - ink.x0)};
    EXPECT_NEAR(ink.x0, expectedX[h], 3) << alignment;
    // The block of 20 rows takes rows 0 to 19, 30 to 49 or 60 to 79 of the 80. The limits are
    // loose because the ink does not fill its line.
    if (v == 0) {
      EXPECT_LT(ink.y0, 8) << alignment;
    } else if (v == 1) {
      EXPECT_NEAR((ink.y0 + ink.y1) / 2, 40, 6) << alignment;
    } else {
      EXPECT_GT(ink.y1, 70) << alignment;
    }
  }
}

TEST(TextImage, OutOfRangePropertiesAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the tables must not capture anything.
    bool (*set)(ImageText&);
  };
  const Case refused[] = {
      {"anti-alias 3", [](ImageText& t) { return t.setAntiAlias(3); }},
      {"anti-alias 0", [](ImageText& t) { return t.setAntiAlias(0); }},
      {"anti-alias 8", [](ImageText& t) { return t.setAntiAlias(8); }},
      {"style 16", [](ImageText& t) { return t.setStyle(16); }},
      {"style -1", [](ImageText& t) { return t.setStyle(-1); }},
      {"alignment 9", [](ImageText& t) { return t.setTextAlignment(9); }},
      {"alignment -1", [](ImageText& t) { return t.setTextAlignment(-1); }},
      {"font size -1", [](ImageText& t) { return t.setFontSize(-1); }},
      {"width -1", [](ImageText& t) { return t.setImageWidth(-1); }},
      {"height -1", [](ImageText& t) { return t.setImageHeight(-1); }},
  };
  for (const Case& c : refused) {
    ImageText image;
    // The pixels are copied because the comparison at the end needs the bytes as they were before
    // the setter ran.
    const std::vector<uint8_t> before(image.pixels().begin(), image.pixels().end());
    // Clearing the mark first is what lets changed() tell whether the setter rendered: the
    // accepted cases below use the same step and expect it to be set again.
    image.setChanged(false);
    EXPECT_FALSE(c.set(image)) << c.what;
    EXPECT_EQ(image.antiAlias(), 2) << c.what;
    EXPECT_EQ(image.style(), 0) << c.what;
    EXPECT_EQ(image.textAlignment(), 4) << c.what;
    EXPECT_EQ(image.fontSize(), 30) << c.what;
    EXPECT_EQ(image.imageWidth(), 0) << c.what;
    EXPECT_EQ(image.imageHeight(), 0) << c.what;
    EXPECT_FALSE(image.changed()) << c.what << ": rendered";
    EXPECT_EQ(std::vector<uint8_t>(image.pixels().begin(), image.pixels().end()), before) << c.what;
  }
  // Mostly the ends of each allowed range, with the getter checked in the same expression. "width
  // 0" sets the value the property already has and must still render, so a setter that skipped
  // equal values would fail here. "height 7" looks at the picture's height, not at the property.
  const Case accepted[] = {
      {"anti-alias 1", [](ImageText& t) { return t.setAntiAlias(1) && t.antiAlias() == 1; }},
      {"anti-alias 4", [](ImageText& t) { return t.setAntiAlias(4) && t.antiAlias() == 4; }},
      {"style 15", [](ImageText& t) { return t.setStyle(15) && t.style() == 15; }},
      {"alignment 0", [](ImageText& t) { return t.setTextAlignment(0) && t.textAlignment() == 0; }},
      {"alignment 8", [](ImageText& t) { return t.setTextAlignment(8) && t.textAlignment() == 8; }},
      {"font size 0", [](ImageText& t) { return t.setFontSize(0) && t.fontSize() == 0; }},
      {"width 0", [](ImageText& t) { return t.setImageWidth(0) && t.imageWidth() == 0; }},
      {"height 7", [](ImageText& t) { return t.setImageHeight(7) && t.height() == 7; }},
  };
  for (const Case& c : accepted) {
    ImageText image;
    image.setChanged(false);
    EXPECT_TRUE(c.set(image)) << c.what;
    EXPECT_TRUE(image.changed()) << c.what << ": not rendered";
  }
}

// The static checks must give the same answer as the setters for values on both sides of every
// limit. For example 3 is a valid style and alignment but not a valid anti-alias factor, which may
// only be 1, 2 or 4.
TEST(TextImage, ThePlainChecksAnswerAsTheSettersDo) {
  for (int32_t v : {INT32_MIN, -1, 0, 1, 2, 3, 4, 5, 8, 9, 15, 16, INT32_MAX}) {
    SCOPED_TRACE(v);
    ImageText image;
    // Blocking spares a rendering for each accepted value; the setters still check and answer as
    // usual.
    image.blockCache(true);
    EXPECT_EQ(ImageText::acceptsStyle(v), image.setStyle(v));
    EXPECT_EQ(ImageText::acceptsAlignment(v), image.setTextAlignment(v));
    EXPECT_EQ(ImageText::acceptsAntiAlias(v), image.setAntiAlias(v));
  }
}

TEST(TextImage, OpacitiesAreClampedAndShapeTheAlpha) {
  ImageText image;
  image.setForegroundOpacity(2.0f);
  EXPECT_EQ(image.foregroundOpacity(), 1.0f);
  // NaN compares false with any bound, so a clamp made of plain comparisons could let it through.
  // It has to end up as 0.
  image.setForegroundOpacity(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(image.foregroundOpacity(), 0.0f);
  image.setBackgroundOpacity(-1.0f);
  EXPECT_EQ(image.backgroundOpacity(), 0.0f);
  // Foreground 0.5 and background 0.25: alpha 127 in the strokes' middle and
  // 63 where no ink is; nothing else but the mixes at the edges.
  image.setForegroundOpacity(0.5f);
  image.setBackgroundOpacity(0.25f);
  int inStroke = 0, clear = 0, beyond = 0;
  for (size_t i = 3; i < image.pixels().size(); i += 4) {
    const uint8_t a = image.pixels()[i];
    // 0.5 * 255 and 0.25 * 255 are cut to 127 and 63. With four samples a pixel the edges can only
    // be 79, 95 or 111, for one, two or three covered, so nothing may lie outside 63 to 127.
    inStroke += a == 127;
    clear += a == 63;
    beyond += a < 63 || a > 127;
  }
  EXPECT_GT(inStroke, 0);
  EXPECT_GT(clear, 0);
  EXPECT_EQ(beyond, 0);
  EXPECT_FALSE(image.opaque());
}

// Blocks are counted: two blocks need two unblocks, and only the one that brings the count to 0
// renders. Until then the old picture stays, although the new text is already stored.
TEST(TextImage, BlockedImagesRenderOnceUnblocked) {
  ImageText image;
  const int32_t wide = image.width();
  image.blockCache(true);
  image.blockCache(true);
  image.setText(W(u"Hi there"));
  EXPECT_EQ(image.width(), wide);
  // A direct call is refused as well while the image is blocked, so the block does not hold back
  // the setters alone.
  EXPECT_FALSE(image.render());
  image.blockCache(false);
  EXPECT_EQ(image.width(), wide) << "still blocked once";
  image.blockCache(false);
  EXPECT_GT(image.width(), wide);
  // An unblock without a block leaves the count at 0 and renders.
  image.blockCache(false);
  // If the extra unblock took the count to -1, the next block would bring it back to 0 and the
  // shorter "Hi" would be drawn at once. The width check at the end would catch that.
  EXPECT_EQ(image.blockCount(), 0);
  image.blockCache(true);
  image.setText(W(u"Hi"));
  EXPECT_GT(image.width(), wide) << "the block holds";
}

TEST(TextImage, SizesAreHeldWithinTheBounds) {
  ImageText wide;
  ASSERT_TRUE(wide.setImageWidth(100000));
  EXPECT_EQ(wide.imageWidth(), 100000) << "the property keeps the value";
  EXPECT_EQ(wide.width(), ImageText::kMaxImageSide);
  ImageText big;
  big.setText(W(u"W"));
  // Without supersampling the canvas and the picture have the same size, so the height can be
  // compared directly with the font size limit.
  big.setAntiAlias(1);
  ASSERT_TRUE(big.setFontSize(1 << 30));
  EXPECT_EQ(big.height(), ImageText::kMaxFontSize);
  ImageText longText;
  longText.setText(WideString(std::u16string(2000, u'x')));
  EXPECT_EQ(longText.width(), ImageText::kMaxImageSide);
  // Font size 0 draws at the default size.
  ImageText zero, standard;
  zero.setFontSize(0);
  // No setter has been called on this image, so it is rendered explicitly before its sizes are
  // used for comparison.
  ASSERT_TRUE(standard.render());
  EXPECT_EQ(zero.height(), standard.height());
  EXPECT_EQ(zero.pixels().size(), standard.pixels().size());
}

TEST(TextImage, ABlockLargerThanItsImageIsCutAtTheEdges) {
  // Centred in a picture narrower and lower than the text: the glyphs cut by
  // either edge still draw up to it, and the ones wholly outside are left out.
  ImageText image;
  image.blockCache(true);
  // Two lines of 40: the 30 rows shown fall on the ink of both.
  image.setText(W(u"MMMMMMMMMMMMMMMMMMMM\nMMMMMMMMMMMMMMMMMMMM"));
  image.setFontSize(40);
  // The block is 80 high in 30 rows, so centring starts it at (30 - 80) / 2 = -25 and block rows
  // 25 to 54 are shown. The first 15 picture rows come from the first line and the last 15 from
  // the second.
  image.setImageWidth(50);
  image.setImageHeight(30);
  image.setTextAlignment(4);
  image.blockCache(false);
  const Ink ink = inkOf(image);
  EXPECT_EQ(ink.x0, 0);
  EXPECT_EQ(ink.x1, 49);
  EXPECT_EQ(ink.y0, 0);
  EXPECT_EQ(ink.y1, 29);
}

TEST(TextImage, EmptyTextHasNoWidthButItsLine) {
  ImageText image;
  // The text still counts as one line, so the height is the default font size, 30. A picture
  // without any pixels is nevertheless available.
  image.setText(WideString());
  EXPECT_TRUE(image.isAvailable());
  EXPECT_EQ(image.width(), 0);
  EXPECT_EQ(image.height(), 30);
}

TEST(TextFaces, NamesResolveToInstalledFaces) {
  struct Case {
    const char16_t* face;
    bool bold, italic;
    // Any one of these names will do: the resolver may report the requested face itself or the one
    // its alias leads to.
    std::vector<std::string> families;
    const char* style;
  };
  const Case cases[] = {
      {u"Arial", false, false, {"Liberation Sans", "Arial"}, "Regular"},
      {u"Arial", true, false, {"Liberation Sans", "Arial"}, "Bold"},
      {u"Liberation Sans", true, true, {"Liberation Sans"}, "Bold Italic"},
      {u"Liberation Serif", false, true, {"Liberation Serif"}, "Italic"},
      {u"Liberation Mono", false, false, {"Liberation Mono"}, "Regular"},
  };
  for (const Case& c : cases) {
    FontRequest request;
    request.face = W(c.face);
    request.bold = c.bold;
    request.italic = c.italic;
    ResolvedFace face;
    ASSERT_TRUE(resolveFace(request, face)) << WideString(c.face).toUtf8();
    EXPECT_NE(std::find(c.families.begin(), c.families.end(), face.family), c.families.end()) << face.family;
    EXPECT_EQ(face.style, c.style) << face.family;
    // Bold and italic have to come from a font file that has them. A synthetic flag here would
    // mean that a regular face was picked and its style imitated.
    EXPECT_FALSE(face.syntheticBold) << "the face's own variant";
    EXPECT_FALSE(face.syntheticItalic) << "the face's own variant";
  }
}

TEST(TextFaces, AMissingFaceFallsBackToTheBestMatch) {
  ImageText image;
  image.setFontName(W(u"No Such Face Anywhere 123"));
  EXPECT_TRUE(image.isAvailable());
  EXPECT_GT(image.width(), 0);
  EXPECT_FALSE(inkOf(image).empty());
  // An empty name must also end at a usable face, in the same way as an unknown one.
  ImageText nameless;
  nameless.setFontName(WideString());
  EXPECT_FALSE(inkOf(nameless).empty());
}

TEST(TextFaces, UnicodeTextIsDrawnWithTheFacesGlyphs) {
  // Greek and Cyrillic, which Liberation Sans covers, a character beyond the
  // basic plane as a surrogate pair and an unpaired surrogate: no crash, ink
  // where the face has glyphs.
  FontRequest request;
  request.face = W(u"Liberation Sans");
  request.height = 40;
  auto font = FontSession::open(request);
  ASSERT_NE(font, nullptr);
  const LineLayout greek = font->layOut(u"\u0391\u03b2\u03b3 \u0416\u0438");
  // Three Greek letters, a space and two Cyrillic letters make six glyphs. Glyph index 0 is the
  // font's missing-glyph entry, so a non-zero index proves that the face covers the character.
  ASSERT_EQ(greek.glyphs.size(), 6u);
  for (const PlacedGlyph& g : greek.glyphs) EXPECT_NE(g.glyph, 0u);
  // The text is four UTF-16 units, but the surrogate pair is one character, hence three glyphs.
  const LineLayout pair = font->layOut(u"a\U0001F600b");
  EXPECT_EQ(pair.glyphs.size(), 3u) << "one character for the pair";
  const LineLayout lone = font->layOut(std::u16string(u"a") + char16_t(0xD800) + u"b");
  EXPECT_EQ(lone.glyphs.size(), 3u);
  // Sessions take turns, so this one is closed before the image draws text of its own. Keep this
  // order.
  font.reset();
  ImageText image;
  image.setText(W(u"\u0391\u03b2\u03b3 \u0416\u0438"));
  EXPECT_FALSE(inkOf(image).empty());
}

TEST(TextFaces, KerningPairsNarrowTheLine) {
  FontRequest request;
  request.face = W(u"Liberation Sans");
  request.height = 100;
  auto font = FontSession::open(request);
  ASSERT_NE(font, nullptr);
  if (!font->kerning()) GTEST_SKIP() << "this Liberation Sans carries no kerning table";
  // The pair is laid out in one call so that kerning can apply between the letters; laid out one
  // by one, they give the sum of the plain advances.
  const int64_t pair = font->layOut(u"AV").width;
  const int64_t apart = font->layOut(u"A").width + font->layOut(u"V").width;
  EXPECT_LT(pair, apart);
}

TEST(TextFaces, OverhangsWidenTheBlock) {
  // An italic "f" leans past its advance on the right; the block gets a
  // right margin and the ink is not cut.
  FontRequest request;
  request.face = W(u"Liberation Serif");
  request.italic = true;
  // Twice the image's font size of 40, to match the canvas at the default anti-alias factor of 2.
  request.height = 80;
  auto font = FontSession::open(request);
  ASSERT_NE(font, nullptr);
  const LineLayout f = font->layOut(u"f");
  // A negative lastC means that the ink runs past the advance of the last glyph. Without it the
  // test would prove nothing about margins.
  ASSERT_LT(f.lastC, 0);
  font.reset();
  ImageText image;
  image.blockCache(true);
  image.setFontName(W(u"Liberation Serif"));
  // Style 2 is italic, the counterpart of request.italic above.
  image.setStyle(2);
  image.setFontSize(40);
  image.setText(W(u"f"));
  image.blockCache(false);
  // Both overhangs are negative when the ink sticks out, so subtracting them widens the block. A
  // width of 22 with lastC -10 and firstA -4, for instance, gives (22 + 10 + 4) / 2 = 18. A
  // positive firstA adds nothing.
  EXPECT_EQ(image.width(), static_cast<int32_t>((f.width - f.lastC - std::min(0, f.firstA)) / 2));
  // The lean reaches into the margin, up to the picture's edge.
  EXPECT_GE(inkOf(image).x1, image.width() - 2);
}

TEST(TextFaces, SessionsOnTwoThreadsTakeTurns) {
  // Two threads render at once; each gets the picture a lone rendering gives.
  ImageText reference;
  reference.setText(W(u"Same text"));
  const std::vector<uint8_t> expected(reference.pixels().begin(), reference.pixels().end());
  std::mutex m;
  std::condition_variable go;
  bool started = false;
  // Sized before the threads start, so each thread assigns to its own element and the outer vector
  // never moves. The results are read only after both joins.
  std::vector<std::vector<uint8_t>> got(2);
  auto work = [&](int k) {
    {
      std::unique_lock<std::mutex> lock(m);
      // The predicate covers a thread that gets here after notify_all: it sees started already set
      // and does not wait for a signal that has passed.
      go.wait(lock, [&] { return started; });
    }
    ImageText image;
    for (int i = 0; i < 5; ++i) image.setText(W(u"Same text"));
    got[static_cast<size_t>(k)].assign(image.pixels().begin(), image.pixels().end());
  };
  std::thread a(work, 0), b(work, 1);
  {
    std::lock_guard<std::mutex> lock(m);
    started = true;
  }
  go.notify_all();
  a.join();
  b.join();
  EXPECT_EQ(got[0], expected);
  EXPECT_EQ(got[1], expected);
}

// --- The record ----------------------------------------------------------------

class NoRefs final : public scene::ObjectRefs {
 public:
  // The text record holds no references to other objects, so answering null to every request is
  // enough for reading it.
  scene::WorldObject* object(int32_t) override { return nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }
};
class NoNumbers final : public scene::RefNumbering {
 public:
  int32_t indexOf(const scene::WorldObject*) const override { return 0; }
};

std::vector<uint8_t> payloadOf(const PayloadWriter& w) { return {w.bytes().begin(), w.bytes().end()}; }

// The record is text, font name, six integers, colour, foreground opacity and background opacity.
// The checks below show that the integers start with the font size and end with style, alignment
// and anti-alias.
TEST(TextImageRecord, FieldsInFileOrderRenderAfterReading) {
  registerImageClasses();
  PayloadWriter w;
  w.writeString(W(u"Sign\nText"));
  w.writeString(W(u"Liberation Serif"));
  for (int32_t v : {24, 0, 0, 1, 3, 4}) w.writeInt32(v);
  w.writeRgb(ColorRGB{1.0f, 0.0f, 0.0f});
  w.writeFloat32(0.75f);
  w.writeFloat32(0.0f);
  const std::vector<uint8_t> bytes = payloadOf(w);
  ImageText image;
  // A value other than 0 is set beforehand so that the later check shows reading resets the
  // character set, instead of merely finding the default.
  image.setCharSet(128);
  PayloadReader in(bytes);
  NoRefs refs;
  ASSERT_TRUE(image.readPayload(in, refs));
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(image.text(), W(u"Sign\nText"));
  EXPECT_EQ(image.fontName(), W(u"Liberation Serif"));
  EXPECT_EQ(image.fontSize(), 24);
  EXPECT_EQ(image.style(), 1);
  EXPECT_EQ(image.textAlignment(), 3);
  EXPECT_EQ(image.antiAlias(), 4);
  // The word holds red, green and blue from the third byte down, under a top byte of 0xFF.
  EXPECT_EQ(image.color().toFileWord(), 0xFFFF0000u);
  EXPECT_EQ(image.foregroundOpacity(), 0.75f);
  EXPECT_EQ(image.charSet(), 0) << "not stored";
  EXPECT_TRUE(image.isAvailable());
  EXPECT_EQ(image.height(), 48) << "two lines of 24";
  // Written back, the same bytes.
  PayloadWriter out;
  // The opacities and colour used here survive the round trip exactly, so the bytes can be
  // compared as a whole.
  image.writePayload(out, NoNumbers());
  EXPECT_EQ(payloadOf(out), bytes);
  // A copy keeps the fields and renders the same picture.
  auto copy = image.clone();
  ASSERT_NE(copy, nullptr);
  auto* t = dynamic_cast<ImageText*>(copy.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(t->pixels().begin(), t->pixels().end()),
            std::vector<uint8_t>(image.pixels().begin(), image.pixels().end()));
}

// A refused value is skipped and reading goes on with the next field, so the alignment 8 between
// two bad values is still applied. Running out of data makes readPayload return false, but the
// fields read by then stay and the picture is rendered from them.
TEST(TextImageRecord, ACutOrBadPayloadKeepsDefaultsAndStillRenders) {
  PayloadWriter w;
  w.writeString(W(u"Cut"));
  w.writeString(W(u"Arial"));
  w.writeInt32(-5);  // font size: refused, stays 30
  w.writeInt32(0);
  w.writeInt32(0);
  w.writeInt32(99);  // style: refused
  w.writeInt32(8);
  w.writeInt32(3);  // anti-alias: refused
  // ... the colour and opacities are missing.
  const std::vector<uint8_t> bytes = payloadOf(w);
  ImageText image;
  PayloadReader in(bytes);
  NoRefs refs;
  EXPECT_FALSE(image.readPayload(in, refs));
  EXPECT_EQ(image.text(), W(u"Cut"));
  EXPECT_EQ(image.fontSize(), 30);
  EXPECT_EQ(image.style(), 0);
  EXPECT_EQ(image.textAlignment(), 8);
  EXPECT_EQ(image.antiAlias(), 2);
  EXPECT_EQ(image.foregroundOpacity(), 1.0f);
  EXPECT_TRUE(image.isAvailable());
  EXPECT_FALSE(inkOf(image).empty());
}

// --- Golden sheets -------------------------------------------------------------

// Each case's picture over white, in cells of a sheet with a grey rule
// between them, so that one golden shows a family of cases side by side.
struct Sheet {
  int columns;
  int cellWidth, cellHeight;
  // Not owned: the images must outlive the sheet, and the vector holding them must not be resized
  // once their addresses are stored.
  std::vector<const ImageText*> images;

  raster::test::Image compose() const {
    // Rounded up so that a part-filled last row gets its space: nine images in three columns give
    // (9 + 2) / 3 = 3 rows.
    const int rows = (static_cast<int>(images.size()) + columns - 1) / columns;
    raster::test::Image out;
    // Each cell brings one pixel of rule on its left and top, and the extra one closes the right
    // and bottom. Three columns of 96 make 3 * 97 + 1 = 292.
    out.width = columns * (cellWidth + 1) + 1;
    out.height = rows * (cellHeight + 1) + 1;
    // The whole sheet starts grey and the cells are painted over it, so the rules are simply what
    // is left.
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0xFFA0A0A0u);
    for (size_t k = 0; k < images.size(); ++k) {
      const ImageText& t = *images[k];
      const int ox = static_cast<int>(k % columns) * (cellWidth + 1) + 1;
      const int oy = static_cast<int>(k / columns) * (cellHeight + 1) + 1;
      for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x) {
          // White stays where the picture is smaller than its cell; a larger picture is cut at the
          // cell's edge.
          uint32_t rgb[3] = {255, 255, 255};
          if (x < t.width() && y < t.height()) {
            const uint8_t* p = &t.pixels()[(static_cast<size_t>(t.height() - 1 - y) * t.width() + x) * 4];
            const uint32_t a = p[3];
            // Blends over white, with 127 added to round to nearest. Index 2 - c turns the stored
            // blue, green, red into red, green, blue. Black at alpha 127 gives (255 * 128 + 127) /
            // 255 = 128.
            for (int c = 0; c < 3; ++c) rgb[c] = (p[2 - c] * a + 255 * (255 - a) + 127) / 255;
          }
          out.pixels[static_cast<size_t>(oy + y) * out.width + ox + x] =
              0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
        }
    }
    return out;
  }
};

// The comparison returns an empty string on a match and a description otherwise, which becomes the
// failure message.
void expectGolden(const char* name, const Sheet& sheet) {
  const std::string failure = raster::test::compareWithGolden(name, sheet.compose(), 0);
  EXPECT_TRUE(failure.empty()) << failure;
}

TEST(TextImageGolden, Alignments) {
  // Created at full size because the sheet keeps pointers to the elements; growing the vector in
  // the loop would leave them dangling.
  std::vector<ImageText> images(9);
  Sheet sheet{3, 96, 48, {}};
  for (int32_t a = 0; a < 9; ++a) {
    ImageText& t = images[static_cast<size_t>(a)];
    t.blockCache(true);
    t.setText(W(u"Ag\nwide line"));
    t.setFontName(W(u"Liberation Sans"));
    t.setFontSize(14);
    // The picture is exactly as large as the cell, so its alignment can be read against the grey
    // rules.
    t.setImageWidth(96);
    t.setImageHeight(48);
    t.setTextAlignment(a);
    t.setColor(ColorRGB{0.1f, 0.2f, 0.6f});
    t.blockCache(false);
    sheet.images.push_back(&t);
  }
  expectGolden("text_alignments", sheet);
}

TEST(TextImageGolden, Styles) {
  std::vector<ImageText> images(16);
  Sheet sheet{4, 72, 26, {}};
  for (int32_t s = 0; s < 16; ++s) {
    ImageText& t = images[static_cast<size_t>(s)];
    t.blockCache(true);
    t.setText(
        WideString(u"Style" + std::u16string(1, static_cast<char16_t>(s < 10 ? u'0' + s : u'A' + s - 10))));
    t.setFontName(W(u"Liberation Serif"));
    t.setFontSize(20);
    t.setStyle(s);
    t.blockCache(false);
    sheet.images.push_back(&t);
  }
  expectGolden("text_styles", sheet);
}

TEST(TextImageGolden, SupersamplingAndOpacity) {
  // Anti-alias 1, 2 and 4, then 2 with a half foreground and a quarter
  // background, in red.
  std::vector<ImageText> images(4);
  Sheet sheet{4, 64, 34, {}};
  // The second and fourth cells share factor 2, so they differ only in the colour and opacities
  // set for k == 3.
  const int32_t factors[] = {1, 2, 4, 2};
  for (size_t k = 0; k < 4; ++k) {
    ImageText& t = images[k];
    t.blockCache(true);
    t.setText(W(u"Rag"));
    t.setFontName(W(u"Liberation Sans"));
    t.setFontSize(30);
    t.setAntiAlias(factors[k]);
    if (k == 3) {
      t.setColor(ColorRGB{0.8f, 0.0f, 0.0f});
      t.setForegroundOpacity(0.5f);
      t.setBackgroundOpacity(0.25f);
    }
    t.blockCache(false);
    sheet.images.push_back(&t);
  }
  expectGolden("text_supersampling", sheet);
}

}  // namespace
}  // namespace kwm::images
