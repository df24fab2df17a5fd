// ImageText (tag 67): a string rendered into a picture, one colour with the
// glyph coverage in the alpha channel. Labels show it like any other image;
// a material cannot take it as a map.
//
// Rendering, with A the anti-alias factor (supersampling per axis):
//  1. The font: a cell height of A x the font size, bold, italic, underline
//     and strike-out from the style bits (text_font.h resolves the face).
//  2. Lines: one more than the text has line feeds. Each is taken from the
//     current position up to the next NUL, carriage return or line feed, and
//     then every carriage return and line feed that follows is passed over, so
//     the lines an empty line would have had are left over at the end, empty:
//     "a\n\nb" is "a", "b" and "". A NUL ends the text.
//  3. Measuring: each line's width is the sum of its glyph advances with the
//     face's kerning; every line is one cell high. The first character's
//     overhang to the left (a negative A width) and the last one's to the
//     right (a negative C width), the largest over all lines, become margins
//     on either side of the text block, which is as wide as the widest line
//     plus both margins and as high as all lines.
//  4. Size: the image width and height where set, else the block's divided by
//     A (integer division).
//  5. Placement: the block sits in the A x width by A x height canvas by the
//     alignment (horizontal = value mod 3: left, centre, right; vertical =
//     value div 3: top, middle, bottom); each line within the block by the
//     same horizontal alignment, between the two margins; drawing is clipped
//     to the block.
//  6. Glyphs are drawn in one bit per sample, white on black.
//  7. Down-sampling: for every output pixel, the sum over its A x A samples c
//     of (c AND F) OR (NOT c AND B), F and B the foreground and background
//     opacities times 255 taken as bytes, shifted right by 0, 2 or 4 (A = 1,
//     2, 4), is the alpha of a pixel of the image's colour. So at A = 2 a
//     pixel with two of its four samples covered has alpha 510 >> 2 = 127.
//  8. The pixels are stored bottom row first, marked changed and the
//     materials told.
//
// Bounds (the engine's own; the property keeps the value given, only the
// drawing is held within them): a picture is at most kMaxImageSide pixels on
// a side, set or automatic, and larger text is cut off at its right and
// bottom edges as a fixed size cuts it; a font is drawn at most kMaxFontSize
// pixels high, and a font size of 0 draws at the default size.
//
// Everything here runs under the world lock: a script's setter renders at once
// on the thread that called it, unless the page has blocked rendering with
// blockCache(true) to change several properties together.
#pragma once

#include <cstdint>

#include "core/color.h"
#include "core/wide_string.h"
#include "scene/image.h"

namespace kwm::images {

class ImageText final : public scene::Image {
 public:
  static constexpr int32_t kDefaultFontSize = 30;
  static constexpr int32_t kMaxFontSize = 512;
  static constexpr int32_t kMaxImageSide = 1024;

  ImageText();

  scene::ObjectKind kind() const override { return scene::ObjectKind::imageText; }

  const WideString& text() const { return text_; }
  const WideString& fontName() const { return fontName_; }
  int32_t fontSize() const { return fontSize_; }
  int32_t imageWidth() const { return imageWidth_; }
  int32_t imageHeight() const { return imageHeight_; }
  int32_t style() const { return style_; }
  int32_t textAlignment() const { return textAlignment_; }
  int32_t antiAlias() const { return antiAlias_; }
  int32_t charSet() const { return charSet_; }
  ColorRGB color() const { return color_; }
  float foregroundOpacity() const { return foregroundOpacity_; }
  float backgroundOpacity() const { return backgroundOpacity_; }
  int32_t blockCount() const { return blockCount_; }

  // The values the setters below accept, on their own for callers that check
  // before they lock.
  static constexpr bool acceptsStyle(int32_t style) { return style >= 0 && style <= 15; }
  static constexpr bool acceptsAlignment(int32_t alignment) { return alignment >= 0 && alignment <= 8; }
  static constexpr bool acceptsAntiAlias(int32_t factor) { return factor == 1 || factor == 2 || factor == 4; }

  // The setters store and render (unless blocked). Those returning bool
  // refuse a value outside their range with false, changing nothing; the
  // scripting call then raises the message named.
  void setText(WideString text);
  void setFontName(WideString name);
  // 0 and above (message 102); 0 draws at the default size.
  bool setFontSize(int32_t size);
  // 0 (automatic) and above (message 103).
  bool setImageWidth(int32_t width);
  bool setImageHeight(int32_t height);
  // 0 to 15 (message 101): bit 0 bold, 1 italic, 2 underline, 3 strike-out.
  bool setStyle(int32_t style);
  // 0 to 8 (message 101).
  bool setTextAlignment(int32_t alignment);
  // 1, 2 or 4 (message 101).
  bool setAntiAlias(int32_t factor);
  void setCharSet(int32_t charSet);
  void setColor(ColorRGB color);
  // Clamped to 0 to 1 (a value that is not a number counts as 0).
  void setForegroundOpacity(float opacity);
  void setBackgroundOpacity(float opacity);

  // true adds 1 to the block count, false takes 1 off and renders once the
  // count is back at 0. An unblock without a block leaves the count at 0
  // (and renders), so an unmatched call can never leave the image blocked
  // for the next block that would have been its pair.
  void blockCache(bool block);

  // Renders now (unless blocked). False when nothing was rendered because
  // rendering is blocked or no font could be made: the old pixels stay.
  bool render();

  void visitFields(scene::PayloadFields& v) override;
  // The fields, then a rendering (also after a cut payload).
  bool readPayload(PayloadReader& in, scene::ObjectRefs& refs) override;

 protected:
  void copyFieldsTo(scene::WorldObject& copy) const override;

 private:
  // Renders unless blocked; the setters' common tail.
  void propertyChanged();

  WideString text_;
  WideString fontName_;
  int32_t fontSize_ = kDefaultFontSize;
  int32_t imageWidth_ = 0;
  int32_t imageHeight_ = 0;
  int32_t style_ = 0;
  int32_t textAlignment_ = 4;
  int32_t antiAlias_ = 2;
  int32_t charSet_ = 0;
  ColorRGB color_{0.0f, 0.0f, 0.0f};
  float foregroundOpacity_ = 1.0f;
  float backgroundOpacity_ = 0.0f;
  int32_t blockCount_ = 0;
};

}  // namespace kwm::images
