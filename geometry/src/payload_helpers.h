// Small conversions shared by the geometry payloads.
#pragma once

#include <cstddef>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_types.h"
#include "codec/payload_writer.h"
#include "core/vec3.h"

namespace kwm::geometry {

// A facet list is at least a ref and a face count.
inline constexpr std::size_t kMinFacetListBytes = 8;

inline Vec3 toVec3(const Float4& f) { return {f.x, f.y, f.z}; }

// A vec3array into points; `out` keeps its value when the read fails.
inline bool readPositions(PayloadReader& in, std::vector<Vec3>& out) {
  std::vector<Float4> raw;
  if (!in.readVec3Array(raw)) return false;
  out.resize(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) out[i] = toVec3(raw[i]);
  return true;
}

inline void writePositions(PayloadWriter& out, const std::vector<Vec3>& points) {
  std::vector<Float4> raw(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) raw[i] = {points[i].x, points[i].y, points[i].z, 0.0f};
  out.writeVec3Array(raw);
}

}  // namespace kwm::geometry
