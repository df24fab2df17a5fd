// The plasma generator: a tileable fractal height field, a cell pattern, the
// sixteen per-pixel fields derived from them, two weighted mixes of the fields
// shaped by warp curves, and a two-by-two blend of four colours.
//
// Everything here is a pure function of PlasmaParameters, so the same
// parameters always give the same picture, byte for byte. ImagePlasma
// (image_plasma.h) holds the parameters, checks them and decides when to call
// generatePlasma(); the benchmark calls it directly.
//
// The sixteen fields of pixel (x, y), each about 0..1:
//   0, 1   x / W and y / H
//   2, 3   the same moved by warp curves 0 (along y) and 1 (along x)
//   4, 5   the lookup position after the fractal's displacement (distortion)
//   6, 7   the position inside the cell of the layout
//   8      the distance from the cell centre, 9 the layout's own distance
//   10     the angle round the cell centre
//   11     the height at the cell centre; 12 at the pixel; 13 mirrored
//   14     one random value per cell; 15 one per pixel
// Mix a = warp 2 of the weighted sum of fields 0..13 with the A weights, mix b
// the same with warp 3 and the B weights; fields 14 and 15 then join each mix
// with their own weight. a picks between colours 1 and 0 and between 3 and 2,
// b between those two results.
#pragma once

#include <cstdint>
#include <vector>

#include "core/color.h"

namespace kwm::images {

struct WarpKnot {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const WarpKnot&, const WarpKnot&) = default;
};

// A curve over 0..1: straight segments between its knots, or (smooth) cubic
// Hermite segments.
struct WarpMap {
  bool smooth = false;
  std::vector<WarpKnot> knots;
  friend bool operator==(const WarpMap&, const WarpMap&) = default;
};

// The cell layouts.
enum class PlasmaType : int32_t {
  squares = 0,
  bricks = 1,
  turnedSquares = 2,  // squares with alternate cells turned
  hexagons = 3,
  rings = 4,
};

inline constexpr int kPlasmaFields = 16;
inline constexpr int kPlasmaColors = 4;
inline constexpr int kPlasmaWarpMaps = 4;
inline constexpr int32_t kPlasmaMaxSubdiv = 12;

// The seed of a new plasma image. Any value works; this one is the generator's
// multiplier, so a fresh picture is not the degenerate sequence of seed 0.
inline constexpr int32_t kPlasmaDefaultSeed = 1664525;

struct PlasmaParameters {
  // Width 2^subdivHoriz, height 2^subdivVert; nothing is made while either
  // is below 1.
  int32_t subdivHoriz = 0;
  int32_t subdivVert = 0;
  // Cell width 2^cellSubdivHoriz, height 2^cellSubdivVert pixels; exponents
  // below 0 count as 0 and above 30 as 30.
  int32_t cellSubdivHoriz = 0;
  int32_t cellSubdivVert = 0;
  int32_t seed = kPlasmaDefaultSeed;
  // The coarsest levels left to pure random values.
  int32_t roughness = 0;
  PlasmaType type = PlasmaType::squares;
  float distortion = 0.0f;
  ColorRGB colors[kPlasmaColors] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}};
  float aWeights[kPlasmaFields] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  float bWeights[kPlasmaFields] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  WarpMap warps[kPlasmaWarpMaps];
};

// The curve's value at x: 0.5 without knots, the knot's y with one.
float evaluateWarp(const WarpMap& map, float x);

// One pseudo-random value in 0..1 per height value (fields 14 and 15).
float plasmaCellHash(float height);

// The tiling height field of width x height floats, row by row, as the
// generator makes it before scaling; `scale` gets the factor that brings it
// into -0.49..0.49. For tests and for generatePlasma.
std::vector<float> plasmaHeightField(int32_t width, int32_t height, int32_t seed, int32_t roughness,
                                     float& scale);

// Makes the picture: `bgra` becomes 2^subdivHoriz x 2^subdivVert pixels of 4
// bytes (blue, green, red, alpha 255), row y = 0 first, which the pixel store
// keeps as the picture's bottom row. False, `bgra` untouched, when a
// subdivision lies outside 1..12.
bool generatePlasma(const PlasmaParameters& p, std::vector<uint8_t>& bgra);

}  // namespace kwm::images
