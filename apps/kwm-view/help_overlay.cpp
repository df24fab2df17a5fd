/*
 * Draws a fixed list of help lines onto an SDL surface, as white glyphs over a panel of blended
 * black. The constructor asks fontconfig for a font file and opens it with FreeType; when either
 * fails it keeps a message for ready to hand out, and draw then does nothing. draw goes over the
 * lines twice, first adding up advances to size the panel, then rendering the glyphs. Panel and
 * text both reach the surface through blend, which does the clipping.
 */
#include "help_overlay.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace kwm::view {
namespace {

constexpr int kPixelSize = 14;
constexpr int kPadding = 8;
constexpr int kLineGap = 4;

// The file of the system's sans-serif font, or empty.
std::string sansSerifFile() {
  if (!FcInit()) return {};
  std::string file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  if (!pattern) return {};
  // FcFontMatch expects both substitutions first: the configured aliases for the family, then
  // defaults for properties left unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* path = nullptr;
    // The path belongs to match, so it is copied into file before match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

// Blends a colour of the coverage (0 to 255) into a pixel of the surface.
void blend(SDL_Surface* target, int x, int y, uint8_t r, uint8_t g, uint8_t b, int coverage) {
  if (x < 0 || y < 0 || x >= target->w || y >= target->h || coverage <= 0) return;
  // The pitch counts bytes, so the row is found on a byte pointer and only x steps in pixels; the
  // surface must have 32-bit pixels.
  auto* pixel = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) + y * target->pitch) + x;
  uint8_t pr = 0, pg = 0, pb = 0;
  SDL_GetRGB(*pixel, target->format, &pr, &pg, &pb);
  // A channel of 200 mixed towards 0 at coverage 170 gives 200 * 85 / 255 = 66.
  auto mix = [coverage](int from, int to) {
    return static_cast<uint8_t>((from * (255 - coverage) + to * coverage) / 255);
  };
  *pixel = SDL_MapRGB(target->format, mix(pr, r), mix(pg, g), mix(pb, b));
}

}  // namespace

struct HelpOverlay::Font {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes first, since FT_Done_FreeType also destroys the faces its library still holds.
  ~Font() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

HelpOverlay::HelpOverlay() {
  const std::string file = sansSerifFile();
  if (file.empty()) {
    problem_ = "fontconfig found no sans-serif font";
    return;
  }
  // Handed to font_ only after all three calls succeed; on an early return the local pointer
  // releases what was opened.
  auto font = std::make_unique<Font>();
  if (FT_Init_FreeType(&font->library) != 0 ||
      FT_New_Face(font->library, file.c_str(), 0, &font->face) != 0 ||
      FT_Set_Pixel_Sizes(font->face, 0, kPixelSize) != 0) {
    problem_ = "FreeType cannot read " + file;
    return;
  }
  font_ = std::move(font);
}

// Defined here because unique_ptr needs the complete Font to delete it.
HelpOverlay::~HelpOverlay() = default;

// draw takes each byte as one character code, so the lines must stay plain ASCII.
const std::vector<std::string>& HelpOverlay::lines() {
  static const std::vector<std::string> kLines = {
      "Left drag: turn the view about the scene",
      "Right or middle drag, Shift + left drag: move it sideways",
      "Wheel: nearer or away",
      "O: the mouse to the world, or back to the view",
      "R: the world camera's own view",
      "S or F12: screenshot (the embed's picture)",
      "F5: reopen the page",
      "F11 or Alt+Enter: fullscreen",
      "Drop a world file onto the window to open it",
      "F1: this help; Esc or Q: quit",
  };
  return kLines;
}

bool HelpOverlay::ready(std::string* why) const {
  if (!font_ && why) *why = problem_;
  return font_ != nullptr;
}

void HelpOverlay::draw(SDL_Surface* target, int x, int y) const {
  if (!font_ || !target) return;
  FT_Face face = font_->face;
  // FreeType's metrics are in 64ths of a pixel; the shift leaves whole pixels.
  const int lineHeight = static_cast<int>(face->size->metrics.height >> 6) + kLineGap;
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  // The panel's width: the widest line's advance.
  int width = 0;
  for (const std::string& line : lines()) {
    int advance = 0;
    for (unsigned char c : line)
      if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0)
        advance += static_cast<int>(face->glyph->advance.x >> 6);
    width = std::max(width, advance);
  }
  const int panelWidth = width + 2 * kPadding;
  // The last line has no gap below it, so one kLineGap comes off.
  const int panelHeight = static_cast<int>(lines().size()) * lineHeight + 2 * kPadding - kLineGap;
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  for (int py = 0; py < panelHeight; ++py)
    for (int px = 0; px < panelWidth; ++px) blend(target, x + px, y + py, 0, 0, 0, 170);
  int baseline = y + kPadding + ascent;
  for (const std::string& line : lines()) {
    int pen = x + kPadding;
    for (unsigned char c : line) {
      if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
      // The face has a single glyph slot, overwritten by the next FT_Load_Char, so the bitmap is
      // used up within this turn.
      const FT_GlyphSlot glyph = face->glyph;
      const FT_Bitmap& bitmap = glyph->bitmap;
      for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned column = 0; column < bitmap.width; ++column)
          blend(target, pen + glyph->bitmap_left + static_cast<int>(column),
                baseline - glyph->bitmap_top + static_cast<int>(row), 255, 255, 255,
                bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column]);
      pen += static_cast<int>(glyph->advance.x >> 6);
    }
    baseline += lineHeight;
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
}

}  // namespace kwm::view
