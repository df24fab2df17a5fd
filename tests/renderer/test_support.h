// Small builders shared by the renderer tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/vec3.h"
#include "golden.h"
#include "raster/env_map.h"
#include "raster/raster_state.h"
#include "raster/screen_triangle.h"

namespace kwm::raster::test {

// A screen vertex at pixel position (x, y) of the buffer.
inline ScreenVertex at(float x, float y, uint32_t diffuse = 0xFFFFFFFFu, float depth = 1000.0f,
                       float rhw = 1.0f) {
  ScreenVertex v;
  v.x = static_cast<int32_t>(std::lround(x * 16.0f));
  v.y = static_cast<int32_t>(std::lround(y * 16.0f));
  v.diffuse = diffuse;
  v.depth = depth;
  v.rhw = rhw;
  return v;
}

inline ScreenTriangle tri(ScreenVertex a, ScreenVertex b, ScreenVertex c) { return {{a, b, c}}; }

// A frame buffer with a raster state bound to it.
struct Frame {
  int width;
  int height;
  std::vector<uint32_t> pixels;
  RasterState state;

  Frame(int w, int h, uint32_t clear = 0xFF000000u)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h, clear) {
    state.bind(pixels.data(), w * 4, w, h);
  }
  uint32_t& operator()(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  Image image() const { return {width, height, pixels}; }
};

// An 8 x 8 texture of distinct opaque colours (premultiplied, alpha 0xFF),
// or with a varying alpha when `alpha` is set.
inline std::vector<uint32_t> patternTexels(int w, int h, bool alpha = false) {
  std::vector<uint32_t> t(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t a = alpha ? static_cast<uint32_t>(64 + ((x * 37 + y * 11) % 192)) : 255u;
      const uint32_t r = static_cast<uint32_t>((x * 255) / (w - 1));
      const uint32_t g = static_cast<uint32_t>((y * 255) / (h - 1));
      const uint32_t b = ((x + y) % 2) ? 230u : 40u;
      // Premultiplied: channels never exceed alpha.
      t[static_cast<size_t>(y) * w + x] =
          (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
    }
  }
  return t;
}

// A unit sphere of rings x segments quads, as positions, normals and
// coordinates, with triangles wound counter-clockwise seen from outside.
struct Mesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<TexCoord> texCoords;
  std::vector<uint32_t> indices;
};

inline Mesh sphere(int rings, int segments, float radius = 1.0f) {
  Mesh m;
  const float pi = 3.14159265358979f;
  for (int i = 0; i <= rings; ++i) {
    const float phi = pi * static_cast<float>(i) / static_cast<float>(rings);
    for (int j = 0; j <= segments; ++j) {
      const float theta = 2.0f * pi * static_cast<float>(j) / static_cast<float>(segments);
      const Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
      m.positions.push_back(n * radius);
      m.normals.push_back(n);
      m.texCoords.push_back({static_cast<float>(j) / segments, static_cast<float>(i) / rings});
    }
  }
  const auto idx = [&](int i, int j) { return static_cast<uint32_t>(i * (segments + 1) + j); };
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      m.indices.insert(m.indices.end(), {idx(i, j), idx(i, j + 1), idx(i + 1, j)});
      m.indices.insert(m.indices.end(), {idx(i, j + 1), idx(i + 1, j + 1), idx(i + 1, j)});
    }
  }
  return m;
}

}  // namespace kwm::raster::test
