// ScreenTriangle: what the geometry pipeline hands to the rasteriser (and to
// the device renderer's vertex ring).
//
// Sixteen 32-bit words per vertex, so that a triangle is 192 bytes and the
// device path can copy vertices word for word. Screen coordinates are fixed
// point with 4 fraction bits in frame-buffer pixels: the pipeline writes pixel
// x screen scale, and the screen scale is 16, or 32 when the frame buffer holds
// 2 x 2 samples per pixel, which is again 1/16 of a buffer pixel. Edge stepping
// is integer arithmetic on these words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kwm::raster {

struct ScreenVertex {
  int32_t x = 0;                    // word 0: 1/16 buffer pixel, from the left
  int32_t y = 0;                    // word 1: 1/16 buffer pixel, from the top
  float depth = 0.0f;               // word 2: depth-scale units, 0 at the front plane
  float rhw = 1.0f;                 // word 3: 1 / distance along the view direction
  uint32_t diffuse = 0xFF000000u;   // word 4: 0xAARRGGBB
  uint32_t specular = 0xFF000000u;  // word 5: 0xFFRRGGBB, top byte the fog factor
  float u0 = 0.0f;                  // words 6, 7: first texture coordinate pair
  float v0 = 0.0f;
  float u1 = 0.0f;  // words 8, 9: second pair
  float v1 = 0.0f;
  uint32_t internal[6] = {};  // words 10..15: the pipeline's own, zero when it has none

  // 0xFF: no fog; 0: all fog colour.
  uint32_t fogFactor() const { return specular >> 24; }
};
static_assert(sizeof(ScreenVertex) == 64, "sixteen words per vertex");
static_assert(offsetof(ScreenVertex, diffuse) == 16 && offsetof(ScreenVertex, u0) == 24 &&
              offsetof(ScreenVertex, u1) == 32 && offsetof(ScreenVertex, internal) == 40);

struct ScreenTriangle {
  ScreenVertex v[3];
};
static_assert(sizeof(ScreenTriangle) == 192);

// How the pipeline stores a frame's triangles: three indices into the frame's
// vertex array, which the facets of a mesh share, and the span of screen rows
// (y words) the triangle covers, so that a band of rows finds the triangles it
// draws without reading their vertices.
struct IndexedTriangle {
  uint32_t v[3];
  int32_t minY;
  int32_t maxY;
};
static_assert(sizeof(IndexedTriangle) == 20);

// Screen words beyond +-2^29 (33 million pixels) are not drawn: within it every
// edge function product of the rasteriser fits in 63 bits. The pipeline never
// produces them, since everything it emits was clipped to the view.
inline constexpr int32_t kMaxScreenWord = 1 << 29;

// Fog factor byte for "no fog" and the specular word of a vertex without
// specular light and fog.
inline constexpr uint32_t kNoFog = 0xFFu;
inline constexpr uint32_t kPlainSpecular = 0xFF000000u;

}  // namespace kwm::raster
