// The natives of com/talvora/kwm22/ImagePlasma: a picture the module makes.
//
// The checks that need no state are made before the world is locked; a
// knot's index, which depends on the map's count, is checked by the image
// under the lock and the refusal posted after it. Every setter that is
// accepted marks the picture for regeneration and asks for a redraw; the
// picture is made when the next frame reads it.
#include <cstdint>

#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "glue.h"
#include "images/image_plasma.h"
#include "scene/object_kind.h"

using namespace kwm::bridge;
using kwm::images::ImagePlasma;
using kwm::images::PlasmaCheck;

namespace {

// Maps each refusal to the number that postMessage looks up. The switch has no default label, so a
// compiler that warns about unhandled enumerators points here when PlasmaCheck gains one; until a
// case is added, the new value falls through to 101.
uint32_t messageOf(PlasmaCheck check) {
  switch (check) {
    case PlasmaCheck::ok:
      return 0;
    case PlasmaCheck::subdivision:
      return 105;
    case PlasmaCheck::roughness:
      return 103;
    case PlasmaCheck::plasmaType:
      return 115;
    case PlasmaCheck::colorIndex:
      return 112;
    case PlasmaCheck::field:
      return 124;
    case PlasmaCheck::warpMap:
      return 122;
    case PlasmaCheck::warpKnot:
      return 123;
  }
  return 101;
}

// Posts the refusal of a check made before locking; true when there was one.
bool refused(JRIEnv* env, PlasmaCheck check) {
  // The 0 that messageOf gives for ok is never posted, because this return comes first.
  if (check == PlasmaCheck::ok) return false;
  postMessage(env, kIllegalArgument, messageOf(check));
  return true;
}

// A call the image itself may refuse: run under the lock, the answer noted,
// the refusal posted once the lock is let go. A refused setter changes
// nothing and asks for no redraw.
template <typename Call>
void checkedChange(JRIEnv* env, jref self, Call&& call) {
  // Starts as ok so that when no plasma is found and the callback does not run, refused() below
  // has nothing to post.
  PlasmaCheck check = PlasmaCheck::ok;
  withObjectAs<ImagePlasma>(env, self, [&](ImagePlasma& plasma) {
    check = call(plasma);
    // Asked for while the plasma is still held, and only after an accepted change; a refused one
    // leaves the last picture standing.
    if (check == PlasmaCheck::ok) requestRedraw(plasma);
  });
  // The result is dropped on purpose: the change has been made or refused by now, and there is
  // nothing left to skip.
  refused(env, check);
}

// The reading twin of checkedChange: read() writes its value through the second argument and
// returns the check. The caller names R, since it cannot be deduced from the arguments. R{} (0 for
// the numbers used here) comes back both when the read is refused and when the callback never
// runs; only the refusal posts an exception.
template <typename R, typename Read>
R checkedRead(JRIEnv* env, jref self, Read&& read) {
  R value{};
  PlasmaCheck check = PlasmaCheck::ok;
  withObjectAs<ImagePlasma>(env, self, [&](ImagePlasma& plasma) { check = read(plasma, value); });
  // Whatever read() left in value is discarded on a refusal, so a reader may write its output
  // before it knows the answer.
  if (refused(env, check)) return R{};
  return value;
}

// For getters the image cannot refuse: no index, so no check and no message.
template <typename Read>
int32_t readInt(JRIEnv* env, jref self, Read&& read) {
  return readAs<ImagePlasma, int32_t>(env, self, read);
}

}  // namespace

extern "C" {

void native_com_talvora_kwm22_ImagePlasma_blockCache(JRIEnv* env, jref self, NPBool block) {
  // NPBool is a number, so it is compared with 0 and any other value counts as true.
  changeAs<ImagePlasma>(env, self, [&](ImagePlasma& plasma) { plasma.blockCache(block != 0); });
}

// --- Subdivisions, roughness, seed, type, distortion ---

int32_t native_com_talvora_kwm22_ImagePlasma_getSubdivHoriz(JRIEnv* env, jref self) {
  return readInt(env, self, [](ImagePlasma& plasma) { return plasma.subdivHoriz(); });
}

int32_t native_com_talvora_kwm22_ImagePlasma_getSubdivVert(JRIEnv* env, jref self) {
  return readInt(env, self, [](ImagePlasma& plasma) { return plasma.subdivVert(); });
}

void native_com_talvora_kwm22_ImagePlasma_setSubdivHoriz(JRIEnv* env, jref self, int32_t n) {
  // The check is static and looks only at n, so a bad count is refused with 105 without waiting
  // for the world lock. The setter's own answer still goes through checkedChange, so a refusal
  // there would be posted as well.
  if (refused(env, ImagePlasma::checkSubdivision(n))) return;
  checkedChange(env, self, [&](ImagePlasma& plasma) { return plasma.setSubdivHoriz(n); });
}

void native_com_talvora_kwm22_ImagePlasma_setSubdivVert(JRIEnv* env, jref self, int32_t n) {
  if (refused(env, ImagePlasma::checkSubdivision(n))) return;
  checkedChange(env, self, [&](ImagePlasma& plasma) { return plasma.setSubdivVert(n); });
}

int32_t native_com_talvora_kwm22_ImagePlasma_getCellSubdivHoriz(JRIEnv* env, jref self) {
  return readInt(env, self, [](ImagePlasma& plasma) { return plasma.cellSubdivHoriz(); });
}

int32_t native_com_talvora_kwm22_ImagePlasma_getCellSubdivVert(JRIEnv* env, jref self) {
  return readInt(env, self, [](ImagePlasma& plasma) { return plasma.cellSubdivVert(); });
}

void native_com_talvora_kwm22_ImagePlasma_setCellSubdivHoriz(JRIEnv* env, jref self, int32_t n) {
  // No check stands before this one: n reaches the image as the script gave it. The callback
  // returns nothing, so, unlike setSubdivHoriz, this native has no path that posts a PlasmaCheck
  // refusal.
  changeAs<ImagePlasma>(env, self, [&](ImagePlasma& plasma) { plasma.setCellSubdivHoriz(n); });
}

void native_com_talvora_kwm22_ImagePlasma_setCellSubdivVert(JRIEnv* env, jref self, int32_t n) {
  changeAs<ImagePlasma>(env, self, [&](ImagePlasma& plasma) { plasma.setCellSubdivVert(n); });
}

int32_t native_com_talvora_kwm22_ImagePlasma_getRoughness(JRIEnv* env, jref self) {
  return readInt(env, self, [](ImagePlasma& plasma) { return plasma.roughness(); });
}

void native_com_talvora_kwm22_ImagePlasma_setRoughness(JRIEnv* env, jref self, int32_t roughness) {
  // A refused roughness posts 103 and the image keeps the value it had.
  if (refused(env, ImagePlasma::checkRoughness(roughness))) return;
  checkedChange(env, self, [&](ImagePlasma& plasma) { return plasma.setRoughness(roughness); });
}

int32_t native_com_talvora_kwm22_ImagePlasma_getSeed(JRIEnv* env, jref self) {
  return readInt(env, self, [](ImagePlasma& plasma) { return plasma.seed(); });
}

void native_com_talvora_kwm22_ImagePlasma_setSeed(JRIEnv* env, jref self, int32_t seed) {
  // Any 32-bit value goes through, negative ones included.
  changeAs<ImagePlasma>(env, self, [&](ImagePlasma& plasma) { plasma.setSeed(seed); });
}

int32_t native_com_talvora_kwm22_ImagePlasma_getPlasmaType(JRIEnv* env, jref self) {
  return readInt(env, self, [](ImagePlasma& plasma) { return plasma.plasmaType(); });
}

void native_com_talvora_kwm22_ImagePlasma_setPlasmaType(JRIEnv* env, jref self, int32_t type) {
  // The set of valid types is known to ImagePlasma alone; a type it does not list gives 115.
  if (refused(env, ImagePlasma::checkPlasmaType(type))) return;
  checkedChange(env, self, [&](ImagePlasma& plasma) { return plasma.setPlasmaType(type); });
}

float native_com_talvora_kwm22_ImagePlasma_getDistortion(JRIEnv* env, jref self) {
  return readAs<ImagePlasma, float>(env, self, [](ImagePlasma& plasma) { return plasma.distortion(); });
}

void native_com_talvora_kwm22_ImagePlasma_setDistortion(JRIEnv* env, jref self, float distortion) {
  // Handed over as it comes, with no range test at this level.
  changeAs<ImagePlasma>(env, self, [&](ImagePlasma& plasma) { plasma.setDistortion(distortion); });
}

// --- Colours and weights ---

int32_t native_com_talvora_kwm22_ImagePlasma_getColor(JRIEnv* env, jref self, int32_t index) {
  // The 0 returned here is also a value a colour could have; the posted 112 is what tells the two
  // apart.
  if (refused(env, ImagePlasma::checkColorIndex(index))) return 0;
  return checkedRead<int32_t>(env, self, [&](ImagePlasma& plasma, int32_t& out) {
    kwm::ColorRGB colour;
    const PlasmaCheck check = plasma.color(index, colour);
    // Runs whatever the check says, because checkedRead throws the number away when the index is
    // refused. The conversion stays inside the callback so that only the packed int leaves it.
    out = intFromColour(colour);
    return check;
  });
}

void native_com_talvora_kwm22_ImagePlasma_setColor(JRIEnv* env, jref self, int32_t index, int32_t colour) {
  if (refused(env, ImagePlasma::checkColorIndex(index))) return;
  checkedChange(env, self,
                [&](ImagePlasma& plasma) { return plasma.setColor(index, colourFromInt(colour)); });
}

float native_com_talvora_kwm22_ImagePlasma_getAWeight(JRIEnv* env, jref self, int32_t index) {
  // The index picks a field, so a bad one is answered with 124, not with the colour message 112.
  // The A and B weights share this check.
  if (refused(env, ImagePlasma::checkField(index))) return 0.0f;
  return checkedRead<float>(env, self,
                            [&](ImagePlasma& plasma, float& out) { return plasma.aWeight(index, out); });
}

float native_com_talvora_kwm22_ImagePlasma_getBWeight(JRIEnv* env, jref self, int32_t index) {
  if (refused(env, ImagePlasma::checkField(index))) return 0.0f;
  return checkedRead<float>(env, self,
                            [&](ImagePlasma& plasma, float& out) { return plasma.bWeight(index, out); });
}

void native_com_talvora_kwm22_ImagePlasma_setAWeight(JRIEnv* env, jref self, int32_t index, float weight) {
  // Only the index is tested; the weight itself is passed on without a limit.
  if (refused(env, ImagePlasma::checkField(index))) return;
  checkedChange(env, self, [&](ImagePlasma& plasma) { return plasma.setAWeight(index, weight); });
}

void native_com_talvora_kwm22_ImagePlasma_setBWeight(JRIEnv* env, jref self, int32_t index, float weight) {
  if (refused(env, ImagePlasma::checkField(index))) return;
  checkedChange(env, self, [&](ImagePlasma& plasma) { return plasma.setBWeight(index, weight); });
}

// --- Warp maps: the map's index is checked first, then the knot's ---

float native_com_talvora_kwm22_ImagePlasma_getWarp(JRIEnv* env, jref self, int32_t map, int32_t second,
                                                   int32_t knot) {
  // A bad map ends the call with 122 before the knot is looked at, so a call with both wrong
  // reports only the map. The knot is left to plasma.warp(), which sees the map's count under the
  // lock.
  if (refused(env, ImagePlasma::checkWarpMap(map))) return 0.0f;
  // The flag second chooses between two sides of the map by being zero or not: 1 and 7 read the
  // same value.
  return checkedRead<float>(
      env, self, [&](ImagePlasma& plasma, float& out) { return plasma.warp(map, second != 0, knot, out); });
}

void native_com_talvora_kwm22_ImagePlasma_setWarp(JRIEnv* env, jref self, int32_t map, int32_t second,
                                                  int32_t knot, float value) {
  if (refused(env, ImagePlasma::checkWarpMap(map))) return;
  // The knot is tested and the value written in one callback under one lock, so no other thread
  // can change the map's count between the two.
  checkedChange(env, self,
                [&](ImagePlasma& plasma) { return plasma.setWarp(map, second != 0, knot, value); });
}

int32_t native_com_talvora_kwm22_ImagePlasma_getNumWarpKnots(JRIEnv* env, jref self, int32_t map) {
  // A map without knots would also answer 0; for a bad map the 0 comes with the exception 122.
  if (refused(env, ImagePlasma::checkWarpMap(map))) return 0;
  return checkedRead<int32_t>(
      env, self, [&](ImagePlasma& plasma, int32_t& out) { return plasma.numWarpKnots(map, out); });
}

void native_com_talvora_kwm22_ImagePlasma_setNumWarpKnots(JRIEnv* env, jref self, int32_t map,
                                                          int32_t count) {
  if (refused(env, ImagePlasma::checkWarpMap(map))) return;
  // A negative count is wrong for any map, so it needs no lock. It borrows the knot's message:
  // count -1 on a valid map posts 123, while on a bad map the line above has already posted 122
  // and returned. A count of 0 goes on to the image, which has the last word.
  if (count < 0) {
    postMessage(env, kIllegalArgument, messageOf(PlasmaCheck::warpKnot));
    return;
  }
  checkedChange(env, self, [&](ImagePlasma& plasma) { return plasma.setNumWarpKnots(map, count); });
}

void native_com_talvora_kwm22_ImagePlasma_insertWarpKnot(JRIEnv* env, jref self, int32_t map, int32_t knot) {
  if (refused(env, ImagePlasma::checkWarpMap(map))) return;
  // Which positions are open to a new knot is the image's decision, made against the count at that
  // moment; a count the script read earlier may be out of date.
  checkedChange(env, self, [&](ImagePlasma& plasma) { return plasma.insertWarpKnot(map, knot); });
}

void native_com_talvora_kwm22_ImagePlasma_deleteWarpKnot(JRIEnv* env, jref self, int32_t map, int32_t knot) {
  if (refused(env, ImagePlasma::checkWarpMap(map))) return;
  // Later knots may be counted differently after this, so an index kept by a script should be
  // checked against getNumWarpKnots again.
  checkedChange(env, self, [&](ImagePlasma& plasma) { return plasma.deleteWarpKnot(map, knot); });
}

NPBool native_com_talvora_kwm22_ImagePlasma_getWarpSmooth(JRIEnv* env, jref self, int32_t map) {
  if (refused(env, ImagePlasma::checkWarpMap(map))) return 0;
  return checkedRead<NPBool>(env, self, [&](ImagePlasma& plasma, NPBool& out) {
    // warpSmooth() fills a bool, while the native answers an NPBool, hence the local and the
    // conversion. It starts false, so a refused map leaves a defined value behind.
    bool smooth = false;
    const PlasmaCheck check = plasma.warpSmooth(map, smooth);
    out = smooth ? 1 : 0;
    return check;
  });
}

void native_com_talvora_kwm22_ImagePlasma_setWarpSmooth(JRIEnv* env, jref self, int32_t map, NPBool smooth) {
  if (refused(env, ImagePlasma::checkWarpMap(map))) return;
  checkedChange(env, self, [&](ImagePlasma& plasma) { return plasma.setWarpSmooth(map, smooth != 0); });
}

// --- The image ---

int32_t native_com_talvora_kwm22_ImagePlasma_getType(JRIEnv*, jref) {
  // A constant of the class: neither the environment nor the object is touched, so it answers
  // without a lock.
  return static_cast<int32_t>(kwm::scene::NodeType::imagePlasma);
}

// The picture is made lazily, when its pixels are read; this asks as a
// reader does, so a plasma that no frame has drawn yet but could draw is
// available (one held by blockCache keeps its last picture, or none).
NPBool native_com_talvora_kwm22_ImagePlasma_isAvailable(JRIEnv* env, jref self) {
  return readAs<ImagePlasma, NPBool>(env, self, [](ImagePlasma& plasma) {
    // Must come before isAvailable(), which would otherwise answer for the picture as the last
    // reader left it. The work is done inside the read, so this getter can cost a whole
    // generation.
    plasma.preparePixels();
    return plasma.isAvailable() ? 1 : 0;
  });
}

}  // extern "C"
