// make_textures: writes the showcase's pictures into a directory, the PNGs
// through libpng and the JPEGs through libjpeg. Everything is computed from
// fixed formulas and a fixed seed, so each build makes the same files.
//
//   make_textures OUT_DIR
//
// tiles.png   the floor: glazed tiles in two colours with grout between them
// sky.png     the backdrop: a gradient from the zenith to a hazy horizon
// stripes.png diagonal bands that a texture-offset animation scrolls
// sign.png    the billboard: "KWM22" in block letters on a framed plate
// tag.png     the label: "SUBDIVISION" on a small plate
// marble.jpg  veined marble for the ball
// wood.jpg    wood grain for the crate
// jpeglib.h uses FILE without including its header.
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Rgb {
  float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Picture {
  int width, height;
  std::vector<uint8_t> rgb;
  Picture(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {}
  void set(int x, int y, Rgb c) {
    uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    p[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
    p[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
    p[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
  }
};

// Value noise on an integer lattice that repeats every `period` cells, so the
// pictures tile without a seam.
float lattice(int x, int y, int period) {
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + 0x5bd1e995u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float noise(float x, float y, int period) {
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  const float a = lattice(ix, iy, period), b = lattice(ix + 1, iy, period);
  const float c = lattice(ix, iy + 1, period), d = lattice(ix + 1, iy + 1, period);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Octaves of noise over a picture of `size` pixels that still tiles.
float turbulence(int px, int py, int size, int cells) {
  float sum = 0, weight = 0.5f;
  for (int octave = 0; octave < 5; ++octave) {
    const float scale = static_cast<float>(cells << octave) / static_cast<float>(size);
    sum += weight * noise(static_cast<float>(px) * scale, static_cast<float>(py) * scale, cells << octave);
    weight *= 0.5f;
  }
  return sum / 0.97f;
}

bool writePng(const std::string& path, const Picture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, p.rgb.data(), 0, nullptr) != 0;
}

bool writeJpeg(const std::string& path, const Picture& p) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(p.width);
  c.image_height = static_cast<JDIMENSION>(p.height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 88, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&p.rgb[static_cast<size_t>(c.next_scanline) * p.width * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

Picture tiles() {
  const int size = 256, tile = 64, grout = 3;
  Picture p(size, size);
  const Rgb warm{0.78f, 0.42f, 0.26f}, cream{0.93f, 0.86f, 0.72f}, mortar{0.35f, 0.32f, 0.3f};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int tx = x % tile, ty = y % tile;
      const bool dark = ((x / tile) + (y / tile)) % 2 == 0;
      const float n = turbulence(x, y, size, 8);
      Rgb c = dark ? warm : cream;
      c = mix(c, Rgb{c.r * 0.8f, c.g * 0.8f, c.b * 0.8f}, n);
      // A glaze highlight towards each tile's upper left.
      const float glow = 1.0f - std::hypot(static_cast<float>(tx) - 20, static_cast<float>(ty) - 20) / 90.0f;
      c = mix(c, Rgb{1, 1, 1}, 0.18f * std::max(0.0f, glow));
      if (tx < grout || ty < grout) c = mix(mortar, Rgb{0.5f, 0.48f, 0.45f}, n);
      p.set(x, y, c);
    }
  return p;
}

Picture sky() {
  const int size = 256;
  Picture p(size, size);
  const Rgb zenith{0.16f, 0.33f, 0.62f}, middle{0.45f, 0.64f, 0.86f}, horizon{0.88f, 0.86f, 0.82f};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float t = static_cast<float>(y) / (size - 1);  // 0 at the top row
      Rgb c = t < 0.6f ? mix(zenith, middle, t / 0.6f) : mix(middle, horizon, (t - 0.6f) / 0.4f);
      // Thin clouds in the upper two thirds.
      const float cloud = std::max(0.0f, turbulence(x, y * 3, size, 4) - 0.55f) * 2.2f * (1.0f - t);
      p.set(x, y, mix(c, Rgb{1, 1, 1}, std::min(cloud, 0.7f)));
    }
  return p;
}

Picture stripes() {
  const int size = 128;
  Picture p(size, size);
  const Rgb bands[] = {{0.98f, 0.78f, 0.15f}, {0.12f, 0.12f, 0.14f}};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) p.set(x, y, bands[((x + y) / 16) % 2]);
  return p;
}

// 5 x 7 block letters, a row per byte, high bit on the left.
struct Glyph {
  char c;
  uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'2', {0x0E, 0x11, 0x01, 0x06, 0x08, 0x10, 0x1F}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
};

// Whether pixel (x, y) is ink of `text` set in cells of `cell` pixels from
// (left, top), with one empty cell between letters.
bool inked(const std::string& text, int left, int top, int cell, int x, int y) {
  if (x < left || y < top) return false;
  const int gx = (x - left) / cell, gy = (y - top) / cell;
  if (gy >= 7 || gx >= static_cast<int>(text.size()) * 6 || gx % 6 == 5) return false;
  const char letter = text[static_cast<size_t>(gx / 6)];
  for (const Glyph& g : kGlyphs)
    if (g.c == letter) return ((g.rows[gy] >> (4 - gx % 6)) & 1) != 0;
  return false;
}

int textWidth(const std::string& text, int cell) { return (static_cast<int>(text.size()) * 6 - 1) * cell; }

Picture sign() {
  const int size = 256, cell = 8;
  Picture p(size, size);
  const Rgb plate{0.1f, 0.22f, 0.42f}, rim{0.95f, 0.75f, 0.2f}, ink{1, 1, 1};
  const std::string text = "KWM22";
  const int left = (size - textWidth(text, cell)) / 2, top = (size - 7 * cell) / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int edge = std::min({x, y, size - 1 - x, size - 1 - y});
      Rgb c = edge < 12 ? rim : mix(plate, Rgb{0.2f, 0.38f, 0.65f}, static_cast<float>(y) / size);
      if (edge >= 12 && edge < 16) c = Rgb{0.05f, 0.1f, 0.2f};
      if (inked(text, left, top, cell, x, y)) c = ink;
      p.set(x, y, c);
    }
  return p;
}

// The label's tag, drawn at its own size on the screen: a dark plate with a
// gold rim naming what the label points at.
Picture tag() {
  const int width = 144, height = 24, cell = 2;
  Picture p(width, height);
  const std::string text = "SUBDIVISION";
  const int left = (width - textWidth(text, cell)) / 2, top = (height - 7 * cell) / 2;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int edge = std::min({x, y, width - 1 - x, height - 1 - y});
      Rgb c = edge < 2 ? Rgb{0.95f, 0.75f, 0.2f} : Rgb{0.08f, 0.1f, 0.16f};
      if (inked(text, left, top, cell, x, y)) c = Rgb{1, 1, 1};
      p.set(x, y, c);
    }
  return p;
}

Picture marble() {
  const int size = 256;
  Picture p(size, size);
  const Rgb base{0.92f, 0.93f, 0.95f}, vein{0.2f, 0.3f, 0.5f};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float t = turbulence(x, y, size, 4);
      const float s = std::sin((static_cast<float>(x + y) / size * 4.0f + t * 5.0f) * 3.14159265f);
      const float v = std::pow(1.0f - std::fabs(s), 6.0f);
      p.set(x, y, mix(base, vein, 0.85f * v));
    }
  return p;
}

Picture wood() {
  const int size = 256;
  Picture p(size, size);
  const Rgb light{0.78f, 0.56f, 0.32f}, dark{0.45f, 0.27f, 0.12f};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float t = turbulence(x, y / 4, size, 4);
      const float ring =
          0.5f + 0.5f * std::sin((static_cast<float>(x) / size * 12.0f + t * 3.0f) * 6.2831853f);
      p.set(x, y, mix(light, dark, std::pow(ring, 3.0f) * 0.8f + 0.2f * t));
    }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_textures OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = writePng(dir + "/tiles.png", tiles()) && writePng(dir + "/sky.png", sky()) &&
                  writePng(dir + "/stripes.png", stripes()) && writePng(dir + "/sign.png", sign()) &&
                  writePng(dir + "/tag.png", tag()) && writeJpeg(dir + "/marble.jpg", marble()) &&
                  writeJpeg(dir + "/wood.jpg", wood());
  if (!ok) {
    std::fprintf(stderr, "make_textures: cannot write the pictures into %s\n", dir.c_str());
    return 73;
  }
  return 0;
}
