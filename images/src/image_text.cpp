/*
 * Draws a text into a 32-bit picture whenever one of its properties changes. Each setter stores
 * its value and ends in render(), which opens a font, lays out the lines, marks glyphs and bars on
 * a one-byte-per-pixel canvas enlarged by the anti-alias factor, then samples that down into the
 * pixel store. Loading and copying write the fields directly and render once at the end. While the
 * block count is above zero render() does nothing, so several changes can share one drawing.
 */
#include "images/image_text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "codec/payload_reader.h"
#include "images/text_font.h"
#include "images/text_layout.h"
#include "scene/payload_fields.h"

namespace kwm::images {
namespace {

// NaN is tested first because std::clamp would hand it back unchanged, and render() later casts
// the opacity to a byte, which needs a value from 0 to 1.
float clampOpacity(float opacity) { return std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f); }

struct Rect {
  int64_t x0, y0, x1, y1;  // half-open
};

// Rectangles that don't overlap give x1 <= x0 or y1 <= y0; the loops in fill and draw then run
// zero times, so callers need no test for emptiness.
Rect intersect(const Rect& a, const Rect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Does no bounds check: r must already be cut to the canvas, as render() does with its clip.
void fill(std::vector<uint8_t>& canvas, int64_t stride, const Rect& r) {
  for (int64_t y = r.y0; y < r.y1; ++y)
    for (int64_t x = r.x0; x < r.x1; ++x) canvas[static_cast<std::size_t>(y * stride + x)] = 255;
}

// Sets a canvas byte to 255 wherever the glyph has any coverage and leaves the others alone, so
// overlapping glyphs add up instead of erasing each other. Soft edges come from the later
// down-sampling. The clip must lie inside the canvas.
void draw(std::vector<uint8_t>& canvas, int64_t stride, const GlyphBitmap& g, int64_t left, int64_t top,
          const Rect& clip) {
  const Rect box = intersect({left, top, left + g.width, top + g.rows}, clip);
  for (int64_t y = box.y0; y < box.y1; ++y) {
    const uint8_t* from = g.coverage.data() + (y - top) * g.width;
    uint8_t* to = canvas.data() + y * stride;
    for (int64_t x = box.x0; x < box.x1; ++x)
      if (from[x - left]) to[x] = 255;
  }
}

}  // namespace

// Nothing is drawn here; the first setter, load or copy into this object does that.
ImageText::ImageText() : text_(u"Hi"), fontName_(u"Arial") {}

void ImageText::setText(WideString text) {
  text_ = std::move(text);
  propertyChanged();
}

void ImageText::setFontName(WideString name) {
  fontName_ = std::move(name);
  propertyChanged();
}

// 0 is accepted and means the default size. A size above the maximum is stored as given and capped
// only in render().
bool ImageText::setFontSize(int32_t size) {
  if (size < 0) return false;
  fontSize_ = size;
  propertyChanged();
  return true;
}

bool ImageText::setImageWidth(int32_t width) {
  if (width < 0) return false;
  imageWidth_ = width;
  propertyChanged();
  return true;
}

bool ImageText::setImageHeight(int32_t height) {
  if (height < 0) return false;
  imageHeight_ = height;
  propertyChanged();
  return true;
}

// A refused value leaves the old style and the picture untouched. True means the value was stored,
// not that the drawing succeeded.
bool ImageText::setStyle(int32_t style) {
  if (!acceptsStyle(style)) return false;
  style_ = style;
  propertyChanged();
  return true;
}

bool ImageText::setTextAlignment(int32_t alignment) {
  if (!acceptsAlignment(alignment)) return false;
  textAlignment_ = alignment;
  propertyChanged();
  return true;
}

bool ImageText::setAntiAlias(int32_t factor) {
  if (!acceptsAntiAlias(factor)) return false;
  antiAlias_ = factor;
  propertyChanged();
  return true;
}

void ImageText::setCharSet(int32_t charSet) {
  charSet_ = charSet;
  propertyChanged();
}

void ImageText::setColor(ColorRGB color) {
  color_ = color;
  propertyChanged();
}

void ImageText::setForegroundOpacity(float opacity) {
  foregroundOpacity_ = clampOpacity(opacity);
  propertyChanged();
}

void ImageText::setBackgroundOpacity(float opacity) {
  backgroundOpacity_ = clampOpacity(opacity);
  propertyChanged();
}

// Calls nest: after two blocks, the first release only lowers the count to 1 and render() still
// returns early; the second reaches 0 and draws. A release without a block keeps the count at 0
// and simply draws again.
void ImageText::blockCache(bool block) {
  if (block) {
    ++blockCount_;
    return;
  }
  if (blockCount_ > 0) --blockCount_;
  propertyChanged();
}

void ImageText::propertyChanged() { render(); }

// False when blocked or when no font can be opened; both exits come before setPixels, so the
// earlier picture stays.
bool ImageText::render() {
  if (blockCount_ > 0) return false;
  const int32_t factor = antiAlias_;
  const int32_t size = fontSize_ == 0 ? kDefaultFontSize : std::min(fontSize_, kMaxFontSize);
  FontRequest request;
  request.face = fontName_;
  // The font is opened at the enlarged size, so all measures below are in canvas pixels: size 20
  // with factor 4 asks for height 80.
  request.height = size * factor;
  // The style is a set of bits: 5 is 1 + 4, bold and underlined.
  request.bold = (style_ & 1) != 0;
  request.italic = (style_ & 2) != 0;
  request.underline = (style_ & 4) != 0;
  request.strikeOut = (style_ & 8) != 0;
  request.charSet = charSet_;
  std::unique_ptr<FontSession> font = FontSession::open(request);
  if (!font) return false;

  // Measuring.
  const std::vector<std::u16string_view> lines = splitTextLines(text_.view());
  std::vector<LineLayout> layouts;
  layouts.reserve(lines.size());
  int64_t widest = 0;
  int64_t leftMargin = 0;
  int64_t rightMargin = 0;
  for (std::u16string_view line : lines) {
    layouts.push_back(font->layOut(line));
    const LineLayout& l = layouts.back();
    widest = std::max(widest, l.width);
    // A negative firstA or lastC means ink reaching past the line's own width; a firstA of -3
    // widens the block by 3 on the left so that the ink isn't cut off.
    leftMargin = std::max<int64_t>(leftMargin, -l.firstA);
    rightMargin = std::max<int64_t>(rightMargin, -l.lastC);
  }
  const int64_t lineHeight = font->lineHeight();
  const int64_t blockWidth = widest + leftMargin + rightMargin;
  const int64_t blockHeight = lineHeight * static_cast<int64_t>(lines.size());

  // Size and placement.
  const int64_t width = std::min<int64_t>(imageWidth_ > 0 ? imageWidth_ : blockWidth / factor, kMaxImageSide);
  const int64_t height =
      std::min<int64_t>(imageHeight_ > 0 ? imageHeight_ : blockHeight / factor, kMaxImageSide);
  const int64_t canvasWidth = width * factor;
  const int64_t canvasHeight = height * factor;
  // Alignments 0 to 8 form a 3 by 3 grid: 5 gives column 5 % 3 = 2 and row 5 / 3 = 1.
  const int32_t horizontal = textAlignment_ % 3;
  const int64_t blockX = alignedOffset(canvasWidth, blockWidth, horizontal);
  const int64_t blockY = alignedOffset(canvasHeight, blockHeight, textAlignment_ / 3);
  // A fixed image size can be smaller than the text block. This clip keeps every later write
  // inside the canvas.
  const Rect clip = intersect({blockX, blockY, blockX + blockWidth, blockY + blockHeight},
                              {0, 0, canvasWidth, canvasHeight});

  // Drawing.
  std::vector<uint8_t> canvas(static_cast<std::size_t>(canvasWidth * canvasHeight), 0);
  const Bar underline = font->underline();
  const Bar strikeOut = font->strikeOut();
  for (std::size_t i = 0; i < layouts.size() && clip.x0 < clip.x1 && clip.y0 < clip.y1; ++i) {
    const LineLayout& line = layouts[i];
    const int64_t top = blockY + lineHeight * static_cast<int64_t>(i);
    const int64_t baseline = top + font->ascent();
    // Each line is aligned within the widest one, while blockX has already aligned the block
    // within the canvas.
    const int64_t pen = blockX + leftMargin + alignedOffset(widest, line.width, horizontal);
    for (const PlacedGlyph& g : line.glyphs) {
      const int64_t x = pen + g.x;
      // Only glyphs whose ink can reach the drawn area are rendered.
      const InkBox ink = font->inkBox(g.glyph);
      // Ink heights count upwards from the baseline, hence the subtraction: baseline 40 and
      // ink.top 30 start at row 10. Glyphs without ink are skipped too.
      if (ink.left >= ink.right || x + ink.right <= clip.x0 || x + ink.left >= clip.x1 ||
          baseline - ink.top >= clip.y1 || baseline - ink.bottom <= clip.y0)
        continue;
      if (const GlyphBitmap* bitmap = font->glyph(g.glyph))
        draw(canvas, canvasWidth, *bitmap, x + bitmap->left, baseline - bitmap->top, clip);
    }
    if (request.underline && line.width > 0)
      fill(canvas, canvasWidth,
           intersect({pen, baseline + underline.top, pen + line.width,
                      baseline + underline.top + underline.thickness},
                     clip));
    if (request.strikeOut && line.width > 0)
      fill(canvas, canvasWidth,
           intersect({pen, baseline + strikeOut.top, pen + line.width,
                      baseline + strikeOut.top + strikeOut.thickness},
                     clip));
  }
  font.reset();

  // Down-sampling and the store.
  const auto fg = static_cast<uint8_t>(foregroundOpacity_ * 255.0f);
  const auto bg = static_cast<uint8_t>(backgroundOpacity_ * 255.0f);
  std::vector<uint8_t> pixels = downSampleCoverage(canvas, static_cast<int32_t>(width),
                                                   static_cast<int32_t>(height), factor, fg, bg, color_);
  setPixels(static_cast<int32_t>(width), static_cast<int32_t>(height), std::move(pixels), 32);
  setAvailable(true);
  setChanged(true);
  pixelsChanged();
  return true;
}

void ImageText::visitFields(scene::PayloadFields& v) {
  // Values pass through locals holding the current ones; what comes in is
  // checked as the setters check it, without rendering (readPayload renders
  // once, after the last field). A value outside its range keeps the
  // current one; the description builder refuses it.
  v.str("text", text_);
  v.str("fontName", fontName_);
  int32_t n = fontSize_;
  if (v.i32("fontSize", n)) {
    if (n >= 0)
      fontSize_ = n;
    else
      v.refuse("fontSize", "must be 0 or greater");
  }
  n = imageWidth_;
  if (v.i32("imageWidth", n)) {
    if (n >= 0)
      imageWidth_ = n;
    else
      v.refuse("imageWidth", "must be 0 (automatic) or greater");
  }
  n = imageHeight_;
  if (v.i32("imageHeight", n)) {
    if (n >= 0)
      imageHeight_ = n;
    else
      v.refuse("imageHeight", "must be 0 (automatic) or greater");
  }
  n = style_;
  if (v.i32("style", n)) {
    if (acceptsStyle(n))
      style_ = n;
    else
      v.refuse("style", "must be 0 to 15");
  }
  n = textAlignment_;
  if (v.i32("textAlignment", n)) {
    if (acceptsAlignment(n))
      textAlignment_ = n;
    else
      v.refuse("textAlignment", "must be 0 to 8");
  }
  n = antiAlias_;
  if (v.i32("antiAlias", n)) {
    if (acceptsAntiAlias(n))
      antiAlias_ = n;
    else
      v.refuse("antiAlias", "must be 1, 2 or 4");
  }
  v.rgb("color", color_);
  // Opacities are clamped rather than refused: 1.5 becomes 1.
  float f = foregroundOpacity_;
  if (v.f32("foregroundOpacity", f)) foregroundOpacity_ = clampOpacity(f);
  f = backgroundOpacity_;
  if (v.f32("backgroundOpacity", f)) backgroundOpacity_ = clampOpacity(f);
  // The character set is not stored: it is 0 after loading.
  if (v.incoming()) charSet_ = 0;
}

// Renders even when the base reports an incomplete read, using whatever the fields now hold; the
// result tells only about the reading.
bool ImageText::readPayload(PayloadReader& in, scene::ObjectRefs& refs) {
  const bool whole = Image::readPayload(in, refs);
  render();
  return whole;
}

// The block count isn't copied, so the final render() obeys the copy's own.
void ImageText::copyFieldsTo(scene::WorldObject& copy) const {
  Image::copyFieldsTo(copy);
  auto& t = static_cast<ImageText&>(copy);
  t.text_ = text_;
  t.fontName_ = fontName_;
  t.fontSize_ = fontSize_;
  t.imageWidth_ = imageWidth_;
  t.imageHeight_ = imageHeight_;
  t.style_ = style_;
  t.textAlignment_ = textAlignment_;
  t.antiAlias_ = antiAlias_;
  t.charSet_ = charSet_;
  t.color_ = color_;
  t.foregroundOpacity_ = foregroundOpacity_;
  t.backgroundOpacity_ = backgroundOpacity_;
  t.render();
}

}  // namespace kwm::images
