/*
 * Picks one child by comparing a measure with a list of ranges. select() moves the choice, stored
 * as current_ and a selected flag on the range, and currentLod() turns it into a child. Ranges
 * come from addRange(), also when a payload is read.
 */
#include "scene/lod_transform.h"

#include <limits>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/payload_fields.h"

namespace kwm::scene {
namespace {

// float32, float32, bool.
constexpr std::size_t kLevelBytes = 9;

}  // namespace

void LODGeneralTransform::addRange(float minimum, float maximum, bool enabled) {
  ranges_.push_back({minimum, maximum, !enabled, enabled});
}

void LODGeneralTransform::select(float m) {
  if (ranges_.empty()) return;
  const int count = static_cast<int>(ranges_.size());
  if (current_ >= 0 && current_ < count) {
    LodRange& r = ranges_[static_cast<size_t>(current_)];
    // The present range is kept a little past its limits, which avoids flicker at a border: were
    // kHysteresis 0.1, a range of 10 to 20 would hold from 9 to 22.
    if (m >= (1.0f - kHysteresis) * r.minimum && m <= (1.0f + kHysteresis) * r.maximum) {
      r.selected = true;
      return;
    }
    r.selected = false;
  }
  int chosen = -1;
  float largestMaximum = -std::numeric_limits<float>::infinity();
  float smallestMinimum = std::numeric_limits<float>::infinity();
  // The first enabled range holding m wins. Otherwise a fallback serves: with 10 to 20 and 30 to
  // 40, m = 50 picks the second and m = 25, in the gap, the first.
  for (int i = 0; i < count; ++i) {
    const LodRange& r = ranges_[static_cast<size_t>(i)];
    if (!r.enabled) continue;
    if (r.maximum > largestMaximum) {
      largestMaximum = r.maximum;
      if (m > r.maximum) chosen = i;
    }
    if (r.minimum < smallestMinimum) {
      smallestMinimum = r.minimum;
      if (m < r.minimum) chosen = i;
    }
    if (r.minimum <= m && m <= r.maximum) {
      chosen = i;
      break;
    }
  }
  // No range is enabled; the old one is already deselected, so currentLod() gives null.
  if (chosen < 0) return;
  current_ = chosen;
  ranges_[static_cast<size_t>(chosen)].selected = true;
}

SceneNode* LODGeneralTransform::currentLod() const {
  if (current_ < 0 || current_ >= static_cast<int>(ranges_.size())) return nullptr;
  const LodRange& r = ranges_[static_cast<size_t>(current_)];
  return r.enabled && r.selected ? child(current_) : nullptr;
}

void LODGeneralTransform::visitFields(PayloadFields& v) {
  GeneralTransform::visitFields(v);
  auto count = static_cast<uint32_t>(ranges_.size());
  if (v.list("levels", count, kLevelBytes)) {
    ranges_.clear();
    current_ = -1;
  }
  // Level k governs child k.
  for (uint32_t i = 0; i < count; ++i) {
    v.element(i);
    // A level the source leaves unsaid covers every distance.
    LodRange r = v.incoming() ? LodRange{0.0f, 1e30f, false, true} : ranges_[i];
    bool got = v.f32("min", r.minimum);
    // The call stands before got, so a failed field does not skip the next one.
    got = v.f32("max", r.maximum) && got;
    got = v.boolean("enabled", r.enabled) && got;
    if (got) addRange(r.minimum, r.maximum, r.enabled);
  }
  v.endList();
}

void LODGeneralTransform::copyFieldsTo(WorldObject& copy) const {
  GeneralTransform::copyFieldsTo(copy);
  auto& lod = static_cast<LODGeneralTransform&>(copy);
  lod.lodScale_ = lodScale_;
  lod.current_ = current_;
  lod.ranges_ = ranges_;
}

}  // namespace kwm::scene
