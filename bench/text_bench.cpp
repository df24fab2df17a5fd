// Rendering a 512 x 128 sign of 40 characters (one line, Arial, centred)
// with a text image at anti-alias 1, 2 and 4: every iteration changes the
// text, so the image renders again from the face lookup to the stored
// pixels. The "x_freetype" counter is that time over FreeType's own work
// for the same glyphs measured in the same run: loading and rendering each
// of the 40 characters in one bit per pixel at the same size from a face
// opened beforehand, without layout, canvas or down-sampling. It says what
// the text image adds to the glyph rendering it cannot do without; lower
// is better.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <string>
#include <string_view>

#include "images/image_text.h"
#include "images/text_font.h"

namespace {

using namespace kwm;
using Clock = std::chrono::steady_clock;

constexpr std::u16string_view kSign = u"Welcome to the kwm22 text image bench: ";
static_assert(kSign.size() == 39);
constexpr int32_t kFontSize = 24;

// 40 characters; the last one changes so that every iteration renders.
std::u16string signText(int variant) { return std::u16string(kSign) + (variant % 2 ? u'.' : u'!'); }

// FreeType alone: the same 40 characters loaded and rendered per round.
double freetypeSeconds(int32_t factor) {
  images::FontRequest request;
  request.face = WideString(std::u16string_view(u"Arial"));
  request.height = kFontSize * factor;
  images::ResolvedFace face;
  if (!images::resolveFace(request, face)) return 0.0;
  FT_Library lib = nullptr;
  FT_Face ft = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return 0.0;
  if (FT_New_Face(lib, face.file.c_str(), face.index, &ft) != 0) {
    FT_Done_FreeType(lib);
    return 0.0;
  }
  // A cell of the same height (for Liberation Sans the same em size the
  // font renderer chooses: its two ways of measuring the cell agree).
  FT_Size_RequestRec size{FT_SIZE_REQUEST_TYPE_CELL, 0, request.height * 64, 0, 0};
  FT_Request_Size(ft, &size);
  const std::u16string text = signText(0);
  constexpr int kRounds = 50;
  const auto start = Clock::now();
  for (int r = 0; r < kRounds; ++r) {
    for (char16_t c : text) {
      FT_Load_Char(ft, c, FT_LOAD_TARGET_MONO);
      FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_MONO);
      benchmark::DoNotOptimize(ft->glyph->bitmap.buffer);
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / kRounds;
  FT_Done_Face(ft);
  FT_Done_FreeType(lib);
  return seconds;
}

void BM_TextSign(benchmark::State& st) {
  const auto factor = static_cast<int32_t>(st.range(0));
  images::ImageText image;
  image.blockCache(true);
  image.setImageWidth(512);
  image.setImageHeight(128);
  image.setFontSize(kFontSize);
  image.setAntiAlias(factor);
  image.setText(WideString(signText(1)));
  image.blockCache(false);
  if (!image.isAvailable()) {
    st.SkipWithError("no font could be made");
    return;
  }
  int variant = 0;
  double renders = 0.0;
  const auto start = Clock::now();
  for (auto _ : st) {
    image.setText(WideString(signText(variant++)));
    benchmark::DoNotOptimize(image.pixels().data());
    renders += 1.0;
  }
  const double perRender = std::chrono::duration<double>(Clock::now() - start).count() / renders;
  st.SetLabel("anti-alias " + std::to_string(factor));
  const double reference = freetypeSeconds(factor);
  if (reference > 0.0) st.counters["x_freetype"] = perRender / reference;
  st.counters["renders_per_second"] = benchmark::Counter(renders, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextSign)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
