// The font renderer that text images draw with: FreeType for the glyphs,
// fontconfig to turn a face name into a font file.
//
// A name is resolved as a font mapper does: fontconfig's aliases give "Arial"
// its metric-compatible face (Liberation Sans from fonts-liberation), and a
// name that no installed face carries gets fontconfig's best match, so a
// request never ends without a face while any font is installed. Bold and
// italic use the face's own variants where fontconfig has them; otherwise the
// regular face is emboldened or slanted. Underline and strike-out are bars
// drawn from the face's own metrics.
//
// Sizes follow the cell-height convention: the requested height is the
// font's ascent plus descent (the Windows ascent and descent of the face's
// metrics table where it has them), so a line of a 60-pixel font is 60 pixels
// high. Glyphs are hinted for and rendered in one bit per pixel: the text
// image gets its smooth edges by supersampling, not from grey levels here.
//
// FreeType and fontconfig are used behind one module-wide lock: a FontSession
// holds it from open to destruction, so sessions on several threads take
// turns, and a thread must not open a second session while it holds one.
// Open faces and resolved names are cached across sessions, each cache with a
// fixed bound (text_font.cpp says why those numbers).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/wide_string.h"

namespace kwm::images {

struct FontRequest {
  WideString face;     // any name; a missing face gets the best match
  int32_t height = 0;  // cell height in pixels, at least 1
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  // A character set number as the font mapper takes it (0 the default, 128
  // Japanese, 161 Greek, ...): it steers the match towards faces that cover
  // that language. Unknown numbers steer nothing.
  int32_t charSet = 0;
};

// The face a request resolved to.
struct ResolvedFace {
  std::string family;  // as fontconfig names the matched face ("Liberation Sans")
  std::string style;   // "Bold Italic", ...
  std::string file;
  int32_t index = 0;             // face index inside the file
  bool syntheticBold = false;    // bold asked, a regular face emboldened
  bool syntheticItalic = false;  // italic asked, an upright face slanted
};

// One character of a laid-out line.
struct PlacedGlyph {
  uint32_t glyph = 0;  // the face's glyph index (0, the missing glyph, for a character it lacks)
  int64_t x = 0;       // pen position from the line's start, kerning included
};

struct LineLayout {
  std::vector<PlacedGlyph> glyphs;
  // The sum of the advances, kerning included.
  int64_t width = 0;
  // The first character's A width (ink left of its pen position, negative
  // when the ink overhangs to the left) and the last one's C width (the
  // advance past its ink, negative when the ink overhangs to the right); 0
  // for an empty line.
  int32_t firstA = 0;
  int32_t lastC = 0;
};

// A glyph's coverage: one byte per pixel, 0 or 1, rows from the top.
struct GlyphBitmap {
  int32_t left = 0;  // ink's left column from the pen position
  int32_t top = 0;   // ink's top row above the baseline (positive up)
  int32_t width = 0;
  int32_t rows = 0;
  std::vector<uint8_t> coverage;
};

// Where a glyph's ink can lie, from its outline's control box before
// rendering, widened by a pixel each way for the rounding of the one-bit
// rasteriser: columns from the pen position, rows above the baseline
// (positive up), half-open.
struct InkBox {
  int32_t left = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t top = 0;
};

// A horizontal bar (underline, strike-out): its top row below the baseline
// (negative above it) and its thickness, at least 1.
struct Bar {
  int32_t top = 0;
  int32_t thickness = 1;
};

class FontSession {
 public:
  // Null when no face can be made: fontconfig or FreeType cannot start, no
  // font is installed, or the request's height is below 1.
  static std::unique_ptr<FontSession> open(const FontRequest& request);
  ~FontSession();

  FontSession(const FontSession&) = delete;
  FontSession& operator=(const FontSession&) = delete;

  const ResolvedFace& face() const;
  int32_t ascent() const;
  int32_t descent() const;
  // ascent + descent: the height of every line, empty ones included.
  int32_t lineHeight() const;
  // The face carries kerning pairs, and layOut applies them.
  bool kerning() const;
  Bar underline() const;
  Bar strikeOut() const;

  // UTF-16 in; a surrogate pair is one character, and an unpaired surrogate
  // becomes U+FFFD.
  LineLayout layOut(std::u16string_view line);
  // The glyph's ink box without rendering it; an empty box for a glyph
  // FreeType cannot load.
  InkBox inkBox(uint32_t index);
  // The glyph as it is drawn (synthetic styles applied). Null for a glyph
  // FreeType cannot load or render; the pointer stays valid until the next
  // call or the session's end.
  const GlyphBitmap* glyph(uint32_t index);

 private:
  struct State;
  explicit FontSession(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The face a request would resolve to, without opening it; false when
// fontconfig cannot start or matches nothing.
bool resolveFace(const FontRequest& request, ResolvedFace& out);

}  // namespace kwm::images
