/*
 * Holds the parameters of a generated plasma picture and puts off making its pixels until
 * preparePixels is called. Setters with a limited range run a check first, store into p_ and call
 * markChanged, so many edits cost one regenerate. blockCache holds that step back while edits are
 * under way. visitFields carries the same parameters to and from a record through one visitor, and
 * copyFieldsTo copies them and leaves the copy to make its own pixels.
 */
#include "images/image_plasma.h"

#include <new>
#include <utility>
#include <vector>

#include "scene/payload_fields.h"

namespace kwm::images {

namespace {

// The record's one-byte numbers: the distortion in hundredths (0..2.55),
// knot coordinates in 255ths, weights in hundredths from -1 (so -1..1.55).
// Writing rounds the distortion to the nearest hundredth and moves knots and
// weights up to the next step unless they are within 0.01 of a step below.
constexpr scene::ByteScale kDistortionScale{100.0f, 0.0f, 0.5f};
// A coordinate of 0.5 is 127.5 steps, so it is written as 128 and reads back as about 0.502.
constexpr scene::ByteScale kKnotScale{255.0f, 0.0f, 0.99f};
// A weight of 0.255 lies 125.5 steps above -1, so it is written as 126 and reads back as 0.26.
constexpr scene::ByteScale kWeightScale{100.0f, -1.0f, 0.99f};

// In this and the following tables the position is the index of the colour, map or weight, since
// visitFields looks keys up by its loop counter.
constexpr const char* kColorKeys[kPlasmaColors] = {"color0", "color1", "color2", "color3"};
constexpr const char* kSmoothKeys[kPlasmaWarpMaps] = {"warp0Smooth", "warp1Smooth", "warp2Smooth",
                                                      "warp3Smooth"};
constexpr const char* kKnotKeys[kPlasmaWarpMaps] = {"warp0Knots", "warp1Knots", "warp2Knots", "warp3Knots"};
// Entry i also belongs to bit i of the presence mask, so the order here and in presentWeights must
// agree.
constexpr const char* const kAWeightKeys[kPlasmaFields] = {
    "aWeight0", "aWeight1", "aWeight2",  "aWeight3",  "aWeight4",  "aWeight5",  "aWeight6",  "aWeight7",
    "aWeight8", "aWeight9", "aWeight10", "aWeight11", "aWeight12", "aWeight13", "aWeight14", "aWeight15"};
constexpr const char* const kBWeightKeys[kPlasmaFields] = {
    "bWeight0", "bWeight1", "bWeight2",  "bWeight3",  "bWeight4",  "bWeight5",  "bWeight6",  "bWeight7",
    "bWeight8", "bWeight9", "bWeight10", "bWeight11", "bWeight12", "bWeight13", "bWeight14", "bWeight15"};

bool validMap(int32_t map) { return ImagePlasma::checkWarpMap(map) == PlasmaCheck::ok; }
bool validField(int32_t index) { return ImagePlasma::checkField(index) == PlasmaCheck::ok; }

// Bit i stands for weight i: if only weights 0 and 3 are nonzero the mask is 9. The 16-bit type
// limits kPlasmaFields to 16.
uint16_t presentWeights(const float (&weights)[kPlasmaFields]) {
  uint16_t mask = 0;
  for (int i = 0; i < kPlasmaFields; ++i)
    if (weights[i] != 0.0f) mask = static_cast<uint16_t>(mask | (1u << i));
  return mask;
}

// The knot insertWarpKnot puts at position k of `knots` (k <= size).
WarpKnot insertedKnot(const std::vector<WarpKnot>& knots, size_t k) {
  // The empty case must come first, because the next line reads back().
  if (knots.empty()) return {0.0f, 0.5f};
  if (k == knots.size()) return {(knots.back().x + 1.0f) / 2.0f, knots.back().y};
  if (k == 0) return {knots[0].x / 2.0f, knots[0].y};
  // Between (0, 0.5) and (0.5, 1) the new knot is (0.25, 0.75).
  return {(knots[k - 1].x + knots[k].x) / 2.0f, (knots[k - 1].y + knots[k].y) / 2.0f};
}

}  // namespace

// The picture is 1 << n pixels along an axis, so this limit also keeps the shift in regenerate in
// range.
PlasmaCheck ImagePlasma::checkSubdivision(int32_t n) {
  return n >= 1 && n <= kPlasmaMaxSubdiv ? PlasmaCheck::ok : PlasmaCheck::subdivision;
}

PlasmaCheck ImagePlasma::checkRoughness(int32_t r) {
  return r >= 0 ? PlasmaCheck::ok : PlasmaCheck::roughness;
}

PlasmaCheck ImagePlasma::checkPlasmaType(int32_t type) {
  // The check runs on the plain integer before it is cast to the enum. It relies on rings being
  // the last value, so a type added after it needs a new bound here.
  return type >= 0 && type <= static_cast<int32_t>(PlasmaType::rings) ? PlasmaCheck::ok
                                                                      : PlasmaCheck::plasmaType;
}

PlasmaCheck ImagePlasma::checkColorIndex(int32_t index) {
  return index >= 0 && index < kPlasmaColors ? PlasmaCheck::ok : PlasmaCheck::colorIndex;
}

PlasmaCheck ImagePlasma::checkField(int32_t index) {
  return index >= 0 && index < kPlasmaFields ? PlasmaCheck::ok : PlasmaCheck::field;
}

PlasmaCheck ImagePlasma::checkWarpMap(int32_t map) {
  return map >= 0 && map < kPlasmaWarpMaps ? PlasmaCheck::ok : PlasmaCheck::warpMap;
}

// Only marks the parameters and reports the pixels as out of date. The generating waits for
// preparePixels.
void ImagePlasma::markChanged() {
  parametersChanged_ = true;
  pixelsChanged();
}

// --- Parameters -------------------------------------------------------------

PlasmaCheck ImagePlasma::setSubdivHoriz(int32_t n) {
  if (PlasmaCheck check = checkSubdivision(n); check != PlasmaCheck::ok) return check;
  p_.subdivHoriz = n;
  markChanged();
  return PlasmaCheck::ok;
}

PlasmaCheck ImagePlasma::setSubdivVert(int32_t n) {
  if (PlasmaCheck check = checkSubdivision(n); check != PlasmaCheck::ok) return check;
  p_.subdivVert = n;
  markChanged();
  return PlasmaCheck::ok;
}

void ImagePlasma::setCellSubdivHoriz(int32_t n) {
  p_.cellSubdivHoriz = n;
  markChanged();
}

void ImagePlasma::setCellSubdivVert(int32_t n) {
  p_.cellSubdivVert = n;
  markChanged();
}

PlasmaCheck ImagePlasma::setRoughness(int32_t r) {
  if (PlasmaCheck check = checkRoughness(r); check != PlasmaCheck::ok) return check;
  p_.roughness = r;
  markChanged();
  return PlasmaCheck::ok;
}

void ImagePlasma::setSeed(int32_t seed) {
  p_.seed = seed;
  markChanged();
}

PlasmaCheck ImagePlasma::setPlasmaType(int32_t type) {
  if (PlasmaCheck check = checkPlasmaType(type); check != PlasmaCheck::ok) return check;
  p_.type = static_cast<PlasmaType>(type);
  markChanged();
  return PlasmaCheck::ok;
}

// Kept at full float precision here; only the record rounds, so 0.126 stays 0.126 in memory and
// reads back from a record as 0.13.
void ImagePlasma::setDistortion(float d) {
  p_.distortion = d;
  markChanged();
}

// On a bad index out is left untouched, as in the other getters that return a check.
PlasmaCheck ImagePlasma::color(int32_t index, ColorRGB& out) const {
  if (PlasmaCheck check = checkColorIndex(index); check != PlasmaCheck::ok) return check;
  out = p_.colors[index];
  return PlasmaCheck::ok;
}

PlasmaCheck ImagePlasma::setColor(int32_t index, const ColorRGB& c) {
  if (PlasmaCheck check = checkColorIndex(index); check != PlasmaCheck::ok) return check;
  p_.colors[index] = c;
  markChanged();
  return PlasmaCheck::ok;
}

PlasmaCheck ImagePlasma::aWeight(int32_t index, float& out) const {
  if (!validField(index)) return PlasmaCheck::field;
  out = p_.aWeights[index];
  return PlasmaCheck::ok;
}

PlasmaCheck ImagePlasma::bWeight(int32_t index, float& out) const {
  if (!validField(index)) return PlasmaCheck::field;
  out = p_.bWeights[index];
  return PlasmaCheck::ok;
}

PlasmaCheck ImagePlasma::setAWeight(int32_t index, float w) {
  if (!validField(index)) return PlasmaCheck::field;
  p_.aWeights[index] = w;
  markChanged();
  return PlasmaCheck::ok;
}

PlasmaCheck ImagePlasma::setBWeight(int32_t index, float w) {
  if (!validField(index)) return PlasmaCheck::field;
  p_.bWeights[index] = w;
  markChanged();
  return PlasmaCheck::ok;
}

// --- Warp maps --------------------------------------------------------------

PlasmaCheck ImagePlasma::warp(int32_t map, bool isY, int32_t knot, float& out) const {
  if (!validMap(map)) return PlasmaCheck::warpMap;
  const std::vector<WarpKnot>& knots = p_.warps[map].knots;
  if (knot < 0 || static_cast<size_t>(knot) >= knots.size()) return PlasmaCheck::warpKnot;
  out = isY ? knots[static_cast<size_t>(knot)].y : knots[static_cast<size_t>(knot)].x;
  return PlasmaCheck::ok;
}

// Changes one coordinate in place. The knots are not sorted again after an x moves, so indexes
// held by callers stay valid.
PlasmaCheck ImagePlasma::setWarp(int32_t map, bool isY, int32_t knot, float value) {
  if (!validMap(map)) return PlasmaCheck::warpMap;
  std::vector<WarpKnot>& knots = p_.warps[map].knots;
  if (knot < 0 || static_cast<size_t>(knot) >= knots.size()) return PlasmaCheck::warpKnot;
  (isY ? knots[static_cast<size_t>(knot)].y : knots[static_cast<size_t>(knot)].x) = value;
  markChanged();
  return PlasmaCheck::ok;
}

PlasmaCheck ImagePlasma::numWarpKnots(int32_t map, int32_t& out) const {
  if (!validMap(map)) return PlasmaCheck::warpMap;
  out = static_cast<int32_t>(p_.warps[map].knots.size());
  return PlasmaCheck::ok;
}

PlasmaCheck ImagePlasma::setNumWarpKnots(int32_t map, int32_t n) {
  if (!validMap(map)) return PlasmaCheck::warpMap;
  if (n < 0) return PlasmaCheck::warpKnot;
  // Works on a copy, so running out of memory leaves the map as it was and nothing is marked
  // changed.
  std::vector<WarpKnot> knots = p_.warps[map].knots;
  try {
    if (static_cast<size_t>(n) < knots.size()) {
      // Shrinking drops knots from the end.
      knots.resize(static_cast<size_t>(n));
    } else {
      // Each added knot is derived from the one before it, halfway to x = 1 at the same y. Growing
      // an empty map to 3 gives x of 0, 0.5 and 0.75, all with y 0.5.
      knots.reserve(static_cast<size_t>(n));
      while (knots.size() < static_cast<size_t>(n)) knots.push_back(insertedKnot(knots, knots.size()));
    }
  } catch (const std::bad_alloc&) {
    return PlasmaCheck::warpKnot;
  }
  p_.warps[map].knots = std::move(knots);
  markChanged();
  return PlasmaCheck::ok;
}

PlasmaCheck ImagePlasma::insertWarpKnot(int32_t map, int32_t k) {
  if (!validMap(map)) return PlasmaCheck::warpMap;
  std::vector<WarpKnot>& knots = p_.warps[map].knots;
  // k may equal the size, which appends; deleteWarpKnot has to refuse that value because no knot
  // is there.
  if (k < 0 || static_cast<size_t>(k) > knots.size()) return PlasmaCheck::warpKnot;
  // Worked out before the insertion, while the neighbours are still at k - 1 and k.
  const WarpKnot knot = insertedKnot(knots, static_cast<size_t>(k));
  knots.insert(knots.begin() + k, knot);
  markChanged();
  return PlasmaCheck::ok;
}

// The last remaining knot may be deleted too. The next insertion into the empty map then starts
// again at (0, 0.5).
PlasmaCheck ImagePlasma::deleteWarpKnot(int32_t map, int32_t k) {
  if (!validMap(map)) return PlasmaCheck::warpMap;
  std::vector<WarpKnot>& knots = p_.warps[map].knots;
  if (k < 0 || static_cast<size_t>(k) >= knots.size()) return PlasmaCheck::warpKnot;
  knots.erase(knots.begin() + k);
  markChanged();
  return PlasmaCheck::ok;
}

PlasmaCheck ImagePlasma::warpSmooth(int32_t map, bool& out) const {
  if (!validMap(map)) return PlasmaCheck::warpMap;
  out = p_.warps[map].smooth;
  return PlasmaCheck::ok;
}

PlasmaCheck ImagePlasma::setWarpSmooth(int32_t map, bool smooth) {
  if (!validMap(map)) return PlasmaCheck::warpMap;
  p_.warps[map].smooth = smooth;
  markChanged();
  return PlasmaCheck::ok;
}

// Blocks nest, so two calls with true need two with false before pixels are made again. A surplus
// false leaves the count at 0.
void ImagePlasma::blockCache(bool block) {
  if (block) {
    ++blockCount_;
    return;
  }
  if (blockCount_ > 0) --blockCount_;
  // Ending the last block marks a change even if no parameter was set meanwhile, so the next
  // preparePixels regenerates.
  if (blockCount_ == 0) markChanged();
}

// --- The picture ------------------------------------------------------------

void ImagePlasma::preparePixels() {
  // While blocked the flag stays set and the old pixels remain, so the pending change is picked up
  // once the block ends.
  if (parametersChanged_ && blockCount_ == 0) regenerate();
}

void ImagePlasma::regenerate() {
  std::vector<uint8_t> bgra;
  // Subdivisions of 0 (a new image) make nothing yet; the change stays marked.
  if (!generatePlasma(p_, bgra)) return;
  // The subdivisions are powers of two: 2 across and 1 down give a picture of 4 by 2 pixels.
  setPixels(1 << p_.subdivHoriz, 1 << p_.subdivVert, std::move(bgra), 32);
  ++regenerations_;
  setAvailable(true);
  setChanged(true);
  parametersChanged_ = false;
  // Called directly, because markChanged would set parametersChanged_ again and every
  // preparePixels would generate anew.
  pixelsChanged();
}

// --- The record ---------------------------------------------------------------

void ImagePlasma::visitFields(scene::PayloadFields& v) {
  // Values pass through locals holding the current ones and come in through
  // the setters, whose checks leave a bad value at the field's default.
  uint8_t b = static_cast<uint8_t>(p_.subdivHoriz);
  // The local goes in holding the current value, and the setter runs only when the visitor returns
  // true. The calls below follow the same pattern, and their order is the order in which the
  // visitor meets the fields.
  if (v.u8("subdivHoriz", b)) setSubdivHoriz(b);
  b = static_cast<uint8_t>(p_.subdivVert);
  if (v.u8("subdivVert", b)) setSubdivVert(b);
  b = static_cast<uint8_t>(p_.cellSubdivHoriz);
  if (v.u8("cellSubdivHoriz", b)) setCellSubdivHoriz(b);
  b = static_cast<uint8_t>(p_.cellSubdivVert);
  if (v.u8("cellSubdivVert", b)) setCellSubdivVert(b);
  int32_t seed = p_.seed;
  if (v.i32("seed", seed)) setSeed(seed);
  b = static_cast<uint8_t>(p_.roughness);
  if (v.u8("roughness", b)) setRoughness(b);
  b = static_cast<uint8_t>(p_.type);
  if (v.u8("plasmaType", b)) setPlasmaType(b);
  float f = p_.distortion;
  if (v.scaled("distortion", f, kDistortionScale)) setDistortion(f);
  for (int i = 0; i < kPlasmaColors; ++i) {
    ColorRGB c = p_.colors[i];
    if (v.rgb(kColorKeys[i], c)) setColor(i, c);
  }

  for (int m = 0; m < kPlasmaWarpMaps; ++m) {
    WarpMap& map = p_.warps[m];
    bool smooth = map.smooth;
    if (v.boolean(kSmoothKeys[m], smooth)) setWarpSmooth(m, smooth);
    auto count = static_cast<uint32_t>(map.knots.size());
    // count is passed in as the current number of knots, and the loop below runs to whatever it
    // holds after the call.
    const bool listed = v.list(kKnotKeys[m], count, 2);
    std::vector<WarpKnot> knots;
    for (uint32_t i = 0; i < count; ++i) {
      v.element(i);
      // An incoming list can be longer than the present one, so map.knots[i] is read only when the
      // visitor is not bringing values in.
      WarpKnot knot = v.incoming() ? WarpKnot{} : map.knots[i];
      const bool x = v.scaled("x", knot.x, kKnotScale);
      const bool y = v.scaled("y", knot.y, kKnotScale);
      // An incomplete knot ends the reading but keeps those before it: if the second of three
      // lacks its y, one knot remains.
      if (v.incoming() && !(x && y)) break;
      knots.push_back(knot);
    }
    // Reached after an early break as well, so the list is closed either way.
    v.endList();
    if (listed) {
      // The list is replaced as a whole, so an incoming list of length 0 empties the map.
      map.knots = std::move(knots);
      markChanged();
    }
  }

  // Only the weights that are not 0 are stored, each after its bit in one of
  // the two masks; a weight left out is 0.
  uint16_t aMask = presentWeights(p_.aWeights), bMask = presentWeights(p_.bWeights);
  // Both masks are visited before any weight, because they decide which weights follow. With bit 0
  // set in both and bit 2 in the first, the order is aWeight0, bWeight0, aWeight2.
  const bool aMasked = v.presenceMask("aMask", kAWeightKeys, aMask);
  const bool bMasked = v.presenceMask("bMask", kBWeightKeys, bMask);
  for (int i = 0; i < kPlasmaFields; ++i) {
    const bool aPresent = (aMask >> i) & 1u, bPresent = (bMask >> i) & 1u;
    if (aPresent) {
      f = p_.aWeights[i];
      if (v.scaled(kAWeightKeys[i], f, kWeightScale)) setAWeight(i, f);
    } else if (aMasked) {
      // A mask was visited and this bit is clear, so the weight is set to 0; otherwise an older
      // value in the object would survive the reading.
      setAWeight(i, 0.0f);
    }
    if (bPresent) {
      f = p_.bWeights[i];
      if (v.scaled(kBWeightKeys[i], f, kWeightScale)) setBWeight(i, f);
    } else if (bMasked) {
      setBWeight(i, 0.0f);
    }
  }
}

// The copy is marked as changed so that it generates from the copied parameters at its next
// preparePixels. The block count is not carried over, so a block on the source does not hold back
// the copy.
void ImagePlasma::copyFieldsTo(scene::WorldObject& copy) const {
  Image::copyFieldsTo(copy);
  auto& plasma = static_cast<ImagePlasma&>(copy);
  plasma.p_ = p_;
  plasma.parametersChanged_ = true;
}

}  // namespace kwm::images
