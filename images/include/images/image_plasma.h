// ImagePlasma (tag 8): a procedural picture made by the module itself (see
// plasma_generator.h for what the parameters do).
//
// Every setter stores its value, marks the parameters changed and tells the
// materials (pixelsChanged), but draws nothing: the picture is made again
// only when its pixels are asked for (preparePixels, which the renderer calls
// before it reads a map), once after any number of changes, and not while
// blockCache holds it, so a script can change many parameters for one
// regeneration. A frame after no change costs one flag test.
//
//   unavailable --preparePixels, both subdivisions >= 1--> available
//   available --setter--> available, stale --preparePixels, block count 0--> fresh
//
// Refused arguments change nothing and say which check failed (PlasmaCheck);
// the scripting layer turns that into its message. Everything runs under the
// world lock.
#pragma once

#include <cstdint>

#include "images/plasma_generator.h"
#include "scene/image.h"

namespace kwm::images {

// What a refused argument was; the scripting layer's message follows it.
enum class PlasmaCheck {
  ok,
  subdivision,  // a subdivision outside 1..12 ("in the range 1 to 12")
  roughness,    // a negative roughness ("0 or greater")
  plasmaType,   // a type outside 0..4 ("Invalid plasma type")
  colorIndex,   // a colour index outside 0..3 ("in the range 0 to 3")
  field,        // a weight index outside 0..15 ("Invalid plasma field")
  warpMap,      // a warp map index outside 0..3 ("Invalid plasma warp map")
  warpKnot,     // a knot index or count out of range ("Invalid plasma warp map knot")
};

class ImagePlasma final : public scene::Image {
 public:
  ImagePlasma() = default;

  scene::ObjectKind kind() const override { return scene::ObjectKind::imagePlasma; }

  // The record's fields: subdivisions, seed, roughness, type, distortion in
  // hundredths, the four colours, the four warp maps with their knots in
  // 255ths, then the weights present (not 0) in hundredths above -1.
  void visitFields(scene::PayloadFields& v) override;

  // Regenerates when a parameter changed since the last picture, the block
  // count is 0 and both subdivisions are at least 1.
  void preparePixels() override;

  const PlasmaParameters& parameters() const { return p_; }

  // The checks that need no state (every one but a knot's index or count), on
  // their own for callers that check before they lock; the setters and
  // getters below make the same ones.
  static PlasmaCheck checkSubdivision(int32_t n);
  static PlasmaCheck checkRoughness(int32_t r);
  static PlasmaCheck checkPlasmaType(int32_t type);
  static PlasmaCheck checkColorIndex(int32_t index);
  static PlasmaCheck checkField(int32_t index);
  static PlasmaCheck checkWarpMap(int32_t map);

  // --- Parameters (the scripting getters and setters) ---
  int32_t subdivHoriz() const { return p_.subdivHoriz; }
  int32_t subdivVert() const { return p_.subdivVert; }
  PlasmaCheck setSubdivHoriz(int32_t n);
  PlasmaCheck setSubdivVert(int32_t n);
  int32_t cellSubdivHoriz() const { return p_.cellSubdivHoriz; }
  int32_t cellSubdivVert() const { return p_.cellSubdivVert; }
  void setCellSubdivHoriz(int32_t n);
  void setCellSubdivVert(int32_t n);
  int32_t roughness() const { return p_.roughness; }
  PlasmaCheck setRoughness(int32_t r);
  int32_t seed() const { return p_.seed; }
  void setSeed(int32_t seed);
  int32_t plasmaType() const { return static_cast<int32_t>(p_.type); }
  PlasmaCheck setPlasmaType(int32_t type);
  float distortion() const { return p_.distortion; }
  void setDistortion(float d);

  PlasmaCheck color(int32_t index, ColorRGB& out) const;
  PlasmaCheck setColor(int32_t index, const ColorRGB& c);
  PlasmaCheck aWeight(int32_t index, float& out) const;
  PlasmaCheck bWeight(int32_t index, float& out) const;
  PlasmaCheck setAWeight(int32_t index, float w);
  PlasmaCheck setBWeight(int32_t index, float w);

  // --- Warp maps ---
  // The x (isY false) or y coordinate of a knot.
  PlasmaCheck warp(int32_t map, bool isY, int32_t knot, float& out) const;
  PlasmaCheck setWarp(int32_t map, bool isY, int32_t knot, float value);
  PlasmaCheck numWarpKnots(int32_t map, int32_t& out) const;
  // Drops knots from the end, or appends them as insertWarpKnot(map, count)
  // does. A count whose knots cannot be allocated is refused as a bad count.
  PlasmaCheck setNumWarpKnots(int32_t map, int32_t n);
  // k < count: a knot before knot k, at the mean of knots k-1 and k, or at
  // (x0 / 2, y0) for k = 0; k = count: ((x_last + 1) / 2, y_last) after the
  // last, or (0, 0.5) in an empty map.
  PlasmaCheck insertWarpKnot(int32_t map, int32_t k);
  PlasmaCheck deleteWarpKnot(int32_t map, int32_t k);
  PlasmaCheck warpSmooth(int32_t map, bool& out) const;
  PlasmaCheck setWarpSmooth(int32_t map, bool smooth);

  // true holds regeneration back; each false releases one hold, and the last
  // marks the picture changed. A false with no hold left changes nothing but
  // that mark.
  void blockCache(bool block);
  int32_t blockCount() const { return blockCount_; }

  // A parameter changed since the picture was made.
  bool parametersChanged() const { return parametersChanged_; }
  // How many pictures have been made (tests: a frame without a change makes
  // none).
  uint64_t regenerations() const { return regenerations_; }

 protected:
  void copyFieldsTo(scene::WorldObject& copy) const override;

 private:
  void markChanged();
  void regenerate();

  PlasmaParameters p_;
  bool parametersChanged_ = true;
  int32_t blockCount_ = 0;
  uint64_t regenerations_ = 0;
};

}  // namespace kwm::images
