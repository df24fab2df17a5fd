#include "images/text_font.h"

#if !defined(__EMSCRIPTEN__)
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace kwm::images {
namespace {

// Resolved names are cheap to keep, but scripts can ask for any number of
// names: 64 entries cover every face a page uses in practice, and a full
// table is simply emptied. Open faces cost a file's tables each (a few
// hundred kilobytes for a large face), so only 8 stay open; a text image
// uses one at a time.
constexpr std::size_t kResolvedCacheEntries = 64;
constexpr std::size_t kOpenFaces = 8;
// Rendered glyphs kept within one session: a sign's glyphs take a few
// kilobytes, a 2048-pixel glyph 4 MB; past this budget glyphs are rendered
// again each time they are drawn rather than kept.
constexpr std::size_t kGlyphCacheBytes = 32u << 20;

// The character sets a font mapper knows, as the languages fontconfig
// matches on.
const char* languageOfCharSet(int32_t charSet) {
  struct Entry {
    int32_t charSet;
    const char* language;
  };
  static constexpr Entry kLanguages[] = {
      {128, "ja"}, {129, "ko"}, {130, "ko"}, {134, "zh-cn"}, {136, "zh-tw"}, {161, "el"}, {162, "tr"},
      {163, "vi"}, {177, "he"}, {178, "ar"}, {186, "lt"},    {204, "ru"},    {222, "th"}, {238, "cs"},
  };
  for (const Entry& e : kLanguages)
    if (e.charSet == charSet) return e.language;
  return nullptr;
}

struct ResolveKey {
  std::string face;
  bool bold;
  bool italic;
  std::string language;
  friend bool operator<(const ResolveKey& a, const ResolveKey& b) {
    return std::tie(a.face, a.bold, a.italic, a.language) < std::tie(b.face, b.bold, b.italic, b.language);
  }
};

#if defined(__EMSCRIPTEN__)
// In WebAssembly there is no font configuration to ask: the module carries the
// Liberation faces (in its file system, under kBundledFontDir) and resolves
// names the way fontconfig resolves them here: the metric-compatible face for
// the common Windows names and the generic families, Liberation Sans for any
// other name. Each family has real bold and italic faces, so nothing is
// synthesised. Character sets pick no other face: these cover Latin, Greek
// and Cyrillic, and a character they lack draws as the missing glyph.
constexpr const char* kBundledFontDir = "/fonts/";

bool sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool resolveBundled(const std::string& name, bool bold, bool italic, ResolvedFace& out) {
  struct Family {
    const char* family;
    const char* file;  // without the style and extension
    std::initializer_list<const char*> names;
  };
  static const Family kFamilies[] = {
      {"Liberation Serif", "LiberationSerif", {"Liberation Serif", "Times New Roman", "Times", "serif"}},
      {"Liberation Mono", "LiberationMono", {"Liberation Mono", "Courier New", "Courier", "monospace"}},
      {"Liberation Sans", "LiberationSans", {}},  // every other name
  };
  // A name with an embedded NUL is matched up to it, as a C string would be.
  const std::string_view asked(name.c_str());
  const Family* chosen = &kFamilies[2];
  for (const Family& f : kFamilies) {
    for (const char* n : f.names)
      if (sameName(asked, n)) chosen = &f;
  }
  static constexpr const char* kStyles[2][2] = {{"Regular", "Italic"}, {"Bold", "BoldItalic"}};
  static constexpr const char* kStyleNames[2][2] = {{"Regular", "Italic"}, {"Bold", "Bold Italic"}};
  out.family = chosen->family;
  out.style = kStyleNames[bold][italic];
  out.file = std::string(kBundledFontDir) + chosen->file + "-" + kStyles[bold][italic] + ".ttf";
  out.index = 0;
  out.syntheticBold = false;
  out.syntheticItalic = false;
  return true;
}
#endif

// Everything FreeType and fontconfig hold, behind the one lock.
class FontLibrary {
 public:
  ~FontLibrary() {
    closeFaces();
    if (ft_) FT_Done_FreeType(ft_);
#if !defined(__EMSCRIPTEN__)
    if (fc_) FcConfigDestroy(fc_);
#endif
  }

  std::mutex mutex;

  // Under the lock. False when either library cannot start.
  bool start() {
    if (!tried_) {
      tried_ = true;
      if (FT_Init_FreeType(&ft_) != 0) ft_ = nullptr;
#if !defined(__EMSCRIPTEN__)
      fc_ = FcInitLoadConfigAndFonts();
#endif
    }
#if defined(__EMSCRIPTEN__)
    return ft_ != nullptr;
#else
    return ft_ && fc_;
#endif
  }

  bool resolve(const FontRequest& request, ResolvedFace& out) {
    if (!start()) return false;
    const char* language = languageOfCharSet(request.charSet);
    ResolveKey key{request.face.toUtf8(), request.bold, request.italic, language ? language : ""};
    if (auto it = resolved_.find(key); it != resolved_.end()) {
      out = it->second;
      return true;
    }
#if defined(__EMSCRIPTEN__)
    ResolvedFace face;
    if (!resolveBundled(key.face, request.bold, request.italic, face)) return false;
#else
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    // A name with an embedded NUL is matched up to it, as a C string would be.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.face.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (language) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    FcConfigSubstitute(fc_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(fc_, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    ResolvedFace face;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (found) {
      face.file = reinterpret_cast<const char*>(file);
      int index = 0;
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
      FcChar8* text = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch && text)
        face.family = reinterpret_cast<const char*>(text);
      if (FcPatternGetString(match, FC_STYLE, 0, &text) == FcResultMatch && text)
        face.style = reinterpret_cast<const char*>(text);
      int weight = FC_WEIGHT_REGULAR;
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      int slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(match, FC_SLANT, 0, &slant);
      face.syntheticBold = request.bold && weight < FC_WEIGHT_DEMIBOLD;
      face.syntheticItalic = request.italic && slant == FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    if (!found) return false;
#endif
    if (resolved_.size() >= kResolvedCacheEntries) resolved_.clear();
    resolved_.emplace(std::move(key), face);
    out = std::move(face);
    return true;
  }

  FT_Face face(const ResolvedFace& resolved) {
    if (!start()) return nullptr;
    const auto key = std::make_pair(resolved.file, resolved.index);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    if (faces_.size() >= kOpenFaces) closeFaces();
    FT_Face face = nullptr;
    if (FT_New_Face(ft_, resolved.file.c_str(), resolved.index, &face) != 0) return nullptr;
    if (!face->charmap) {
      // Symbol faces map their characters through the private-use block.
      FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
    }
    faces_.emplace(key, face);
    return face;
  }

 private:
  void closeFaces() {
    for (auto& entry : faces_) FT_Done_Face(entry.second);
    faces_.clear();
  }

  bool tried_ = false;
  FT_Library ft_ = nullptr;
#if !defined(__EMSCRIPTEN__)
  FcConfig* fc_ = nullptr;
#endif
  std::map<ResolveKey, ResolvedFace> resolved_;
  std::map<std::pair<std::string, int32_t>, FT_Face> faces_;
};

FontLibrary& library() {
  static FontLibrary instance;
  return instance;
}

int32_t roundToInt(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

struct FontSession::State {
  std::unique_lock<std::mutex> lock;
  ResolvedFace resolved;
  FT_Face face = nullptr;
  FT_Int32 loadFlags = FT_LOAD_TARGET_MONO;
  int32_t ascent = 0;
  int32_t descent = 0;
  Bar underline;
  Bar strikeOut;

  struct GlyphInfo {
    int32_t advance = 0;
    InkBox ink;
    bool inkKnown = false;
    int32_t a = 0;
    int32_t c = 0;
  };
  std::unordered_map<uint32_t, GlyphInfo> info;
  std::unordered_map<uint32_t, std::unique_ptr<GlyphBitmap>> bitmaps;
  std::size_t bitmapBytes = 0;
  GlyphBitmap scratch;

  // Loads the glyph with the session's styles applied; false when FreeType
  // refuses it.
  bool load(uint32_t index) {
    if (FT_Load_Glyph(face, index, loadFlags) != 0) return false;
    if (resolved.syntheticItalic) FT_GlyphSlot_Oblique(face->glyph);
    if (resolved.syntheticBold) FT_GlyphSlot_Embolden(face->glyph);
    return true;
  }

  GlyphInfo& glyphInfo(uint32_t index) {
    auto [it, added] = info.try_emplace(index);
    if (added && load(index)) {
      const FT_GlyphSlot slot = face->glyph;
      GlyphInfo& g = it->second;
      g.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
      if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        if (box.xMax > box.xMin || box.yMax > box.yMin)
          g.ink = {
              static_cast<int32_t>((box.xMin >> 6) - 1), static_cast<int32_t>(((box.xMax + 63) >> 6) + 1),
              static_cast<int32_t>((box.yMin >> 6) - 1), static_cast<int32_t>(((box.yMax + 63) >> 6) + 1)};
      } else if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
        g.ink = {slot->bitmap_left, slot->bitmap_left + static_cast<int32_t>(slot->bitmap.width),
                 slot->bitmap_top - static_cast<int32_t>(slot->bitmap.rows), slot->bitmap_top};
      }
    }
    return it->second;
  }

  bool render(uint32_t index, GlyphBitmap& out) {
    if (!load(index)) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
      return false;
    const FT_Bitmap& b = slot->bitmap;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = static_cast<int32_t>(b.width);
    out.rows = static_cast<int32_t>(b.rows);
    out.coverage.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.rows), 0);
    // The pitch steps one row down the picture; a negative one means the
    // buffer holds the bottom row first.
    const unsigned char* top =
        b.pitch < 0 ? b.buffer + static_cast<std::ptrdiff_t>(out.rows - 1) * -b.pitch : b.buffer;
    for (int32_t y = 0; y < out.rows; ++y) {
      const unsigned char* row = top + static_cast<std::ptrdiff_t>(y) * b.pitch;
      uint8_t* to = out.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width);
      for (int32_t x = 0; x < out.width; ++x) {
        bool ink = false;
        switch (b.pixel_mode) {
          case FT_PIXEL_MODE_MONO:
            ink = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
            break;
          case FT_PIXEL_MODE_GRAY:
            ink = row[x] >= 128;
            break;
          case FT_PIXEL_MODE_BGRA:
            ink = row[4 * x + 3] >= 128;
            break;
          default:
            break;
        }
        to[x] = ink ? 1 : 0;
      }
    }
    return true;
  }

  const GlyphBitmap* bitmap(uint32_t index) {
    if (auto it = bitmaps.find(index); it != bitmaps.end()) return it->second.get();
    auto made = std::make_unique<GlyphBitmap>();
    if (!render(index, *made)) return nullptr;
    GlyphInfo& g = glyphInfo(index);
    if (!g.inkKnown) {
      g.inkKnown = true;
      if (made->width > 0) {
        g.a = made->left;
        g.c = g.advance - made->left - made->width;
      }
    }
    if (bitmapBytes + made->coverage.size() > kGlyphCacheBytes) {
      scratch = std::move(*made);
      return &scratch;
    }
    bitmapBytes += made->coverage.size();
    return bitmaps.emplace(index, std::move(made)).first->second.get();
  }

  void inkOf(uint32_t index, int32_t& a, int32_t& c) {
    GlyphInfo& g = glyphInfo(index);
    if (!g.inkKnown) bitmap(index);
    a = g.a;
    c = g.c;
  }

  // Sizes the face for a cell height and derives the line metrics.
  bool size(int32_t height) {
    if (!FT_IS_SCALABLE(face)) {
      if (face->num_fixed_sizes <= 0) return false;
      int best = 0;
      for (int i = 1; i < face->num_fixed_sizes; ++i)
        if (std::abs(face->available_sizes[i].height - height) <
            std::abs(face->available_sizes[best].height - height))
          best = i;
      if (FT_Select_Size(face, best) != 0) return false;
      loadFlags = FT_LOAD_DEFAULT;
      ascent = static_cast<int32_t>(face->size->metrics.ascender >> 6);
      descent = static_cast<int32_t>(-(face->size->metrics.descender >> 6));
      if (ascent + descent <= 0) ascent = face->available_sizes[best].height;
      underline = {std::max(1, descent / 2), std::max(1, (ascent + descent) / 20)};
      strikeOut = {-std::max(1, ascent / 3), underline.thickness};
      return true;
    }
    // The cell is the face's Windows ascent and descent where its metrics
    // table has them (what the font mapper sizes by), else its ascender and
    // descender.
    double cellUp = face->ascender;
    double cellDown = -static_cast<double>(face->descender);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      cellUp = os2->usWinAscent;
      cellDown = os2->usWinDescent;
    }
    const double units = face->units_per_EM > 0 ? face->units_per_EM : 2048.0;
    if (cellUp + cellDown <= 0) cellUp = units;
    const int32_t ppem = std::clamp(roundToInt(height * units / (cellUp + cellDown)), 1, 0xFFFF);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)) != 0) return false;
    if (resolved.syntheticBold || resolved.syntheticItalic) loadFlags |= FT_LOAD_NO_BITMAP;
    const double scale = ppem / units;
    ascent = roundToInt(cellUp * scale);
    descent = roundToInt(cellDown * scale);
    const int32_t thickness = std::max(1, roundToInt(face->underline_thickness * scale));
    // The underline position is the middle of its bar.
    underline = {roundToInt(-face->underline_position * scale - thickness / 2.0), thickness};
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
      strikeOut = {-roundToInt(os2->yStrikeoutPosition * scale),
                   std::max(1, roundToInt(os2->yStrikeoutSize * scale))};
    } else {
      strikeOut = {-roundToInt(ascent / 3.0) - thickness / 2, thickness};
    }
    return true;
  }
};

bool resolveFace(const FontRequest& request, ResolvedFace& out) {
  FontLibrary& lib = library();
  std::lock_guard<std::mutex> lock(lib.mutex);
  return lib.resolve(request, out);
}

std::unique_ptr<FontSession> FontSession::open(const FontRequest& request) {
  if (request.height < 1) return nullptr;
  FontLibrary& lib = library();
  auto state = std::make_unique<State>();
  state->lock = std::unique_lock<std::mutex>(lib.mutex);
  if (!lib.resolve(request, state->resolved)) return nullptr;
  state->face = lib.face(state->resolved);
  if (!state->face || !state->size(request.height)) return nullptr;
  return std::unique_ptr<FontSession>(new FontSession(std::move(state)));
}

FontSession::FontSession(std::unique_ptr<State> state) : state_(std::move(state)) {}
FontSession::~FontSession() = default;

const ResolvedFace& FontSession::face() const { return state_->resolved; }
int32_t FontSession::ascent() const { return state_->ascent; }
int32_t FontSession::descent() const { return state_->descent; }
int32_t FontSession::lineHeight() const { return state_->ascent + state_->descent; }
bool FontSession::kerning() const { return FT_HAS_KERNING(state_->face); }
Bar FontSession::underline() const { return state_->underline; }
Bar FontSession::strikeOut() const { return state_->strikeOut; }

LineLayout FontSession::layOut(std::u16string_view line) {
  State& s = *state_;
  LineLayout out;
  out.glyphs.reserve(line.size());
  const bool symbol = s.face->charmap && s.face->charmap->encoding == FT_ENCODING_MS_SYMBOL;
  const bool kern = kerning();
  int64_t pen = 0;
  uint32_t previous = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char32_t c = line[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (line[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    uint32_t glyph = FT_Get_Char_Index(s.face, c);
    if (glyph == 0 && symbol && c < 0x100) glyph = FT_Get_Char_Index(s.face, 0xF000 + c);
    if (kern && !out.glyphs.empty()) {
      FT_Vector delta{0, 0};
      if (FT_Get_Kerning(s.face, previous, glyph, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x >> 6;
    }
    out.glyphs.push_back({glyph, pen});
    pen += s.glyphInfo(glyph).advance;
    previous = glyph;
  }
  out.width = pen;
  if (!out.glyphs.empty()) {
    int32_t c = 0;
    s.inkOf(out.glyphs.front().glyph, out.firstA, c);
    int32_t a = 0;
    s.inkOf(out.glyphs.back().glyph, a, out.lastC);
  }
  return out;
}

InkBox FontSession::inkBox(uint32_t index) { return state_->glyphInfo(index).ink; }

const GlyphBitmap* FontSession::glyph(uint32_t index) { return state_->bitmap(index); }

}  // namespace kwm::images
