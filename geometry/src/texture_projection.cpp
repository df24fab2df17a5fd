/*
 * Makes texture coordinates from vertex positions, three per face. Positions are first moved into
 * the gizmo frame by the matrix, then mapped according to the projection kind, corrected at the
 * seam, and at last flipped and tiled. The payload holds just the kind when the projection is
 * inactive.
 */
#include "geometry/texture_projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"

namespace kwm::geometry {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;

// Runs from 0 to 1 around the z axis with the seam at negative x: a point on +x gives 0.5, one on
// +y 0.75.
float azimuth(Vec3 p) { return std::atan2(p.y, p.x) / kTwoPi + 0.5f; }

// The coordinates of a point in the gizmo frame for the kinds that need only
// the point; `faceNormal` (gizmo frame) serves the box.
subdiv::TexCoord projectPoint(ProjectionKind kind, Vec3 p, Vec3 faceNormal) {
  switch (kind) {
    case ProjectionKind::planar:
      return {p.x + 0.5f, p.y + 0.5f};
    case ProjectionKind::cylindrical:
      return {azimuth(p), p.z + 0.5f};
    case ProjectionKind::spherical:
      return {azimuth(p), std::atan2(p.z, std::sqrt(p.x * p.x + p.y * p.y)) / kPi + 0.5f};
    case ProjectionKind::shrinkWrap: {
      const float len = p.length();
      // The polar angle is 0 at +z, the image centre, and pi at -z, the rim with radius 0.5; (1,
      // 0, 0) lands at (0.75, 0.5). The clamp keeps rounding from leaving the domain of acos, and
      // a point at the origin goes to the centre.
      const float polar = len > 0.0f ? std::acos(std::clamp(p.z / len, -1.0f, 1.0f)) : 0.0f;
      const float a = std::atan2(p.y, p.x);
      const float r = polar / kTwoPi;
      return {0.5f + r * std::cos(a), 0.5f + r * std::sin(a)};
    }
    case ProjectionKind::box: {
      const Vec3 n{std::fabs(faceNormal.x), std::fabs(faceNormal.y), std::fabs(faceNormal.z)};
      // The largest normal component picks the side, with ties going to x, then y. The sign turns
      // u around so that opposite sides both read correctly from outside.
      if (n.x >= n.y && n.x >= n.z) return {(faceNormal.x >= 0 ? p.y : -p.y) + 0.5f, p.z + 0.5f};
      if (n.y >= n.z) return {(faceNormal.y >= 0 ? -p.x : p.x) + 0.5f, p.z + 0.5f};
      return {(faceNormal.z >= 0 ? p.x : -p.x) + 0.5f, p.y + 0.5f};
    }
    case ProjectionKind::face:
      break;  // per corner, not per point
  }
  return {};
}

bool wraps(ProjectionKind kind) {
  return kind == ProjectionKind::cylindrical || kind == ProjectionKind::spherical ||
         kind == ProjectionKind::shrinkWrap;
}

}  // namespace

bool TextureProjection::read(PayloadReader& in) {
  if (!in.readUint8(kind)) return false;
  if (!active()) return true;
  // Matrix and flips are read into locals, so a failed read leaves those two members as they were.
  std::array<float, 16> m{};
  for (float& f : m) in.readFloat32(f);
  bool flips[3] = {flip[0], flip[1], flip[2]};
  for (bool& b : flips) in.readBool(b);
  for (float& f : tile) in.readFloat32(f);
  if (in.failed()) return false;
  matrix = Matrix4::fromValues(m);
  for (int i = 0; i < 3; ++i) flip[static_cast<std::size_t>(i)] = flips[i];
  return true;
}

void TextureProjection::write(PayloadWriter& out) const {
  out.writeUint8(kind);
  if (!active()) return;
  for (float f : matrix.values()) out.writeFloat32(f);
  for (bool b : flip) out.writeBool(b);
  for (float f : tile) out.writeFloat32(f);
}

void TextureProjection::project(std::span<const Vec3> positions,
                                std::span<const std::array<uint32_t, 3>> faces,
                                std::vector<subdiv::TexCoord>& out) const {
  if (!active()) return;
  const auto k = static_cast<ProjectionKind>(kind);
  out.assign(faces.size() * 3, subdiv::TexCoord{});
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const auto& face = faces[f];
    // The skipped face keeps its three zero entries, so later faces still start at 3 * f.
    if (face[0] >= positions.size() || face[1] >= positions.size() || face[2] >= positions.size()) continue;
    subdiv::TexCoord* tc = &out[3 * f];
    if (k == ProjectionKind::face) {
      tc[0] = {0.0f, 0.0f};
      tc[1] = {1.0f, 0.0f};
      tc[2] = {1.0f, 1.0f};
    } else {
      Vec3 p[3];
      for (int c = 0; c < 3; ++c) p[c] = matrix.transformPoint(positions[face[static_cast<std::size_t>(c)]]);
      const Vec3 n = cross(p[1] - p[0], p[2] - p[0]);
      for (int c = 0; c < 3; ++c) tc[c] = projectPoint(k, p[c], n);
      if (wraps(k)) {
        // Joins a triangle that crosses the seam: u of 0.95, 0.98 and 0.02 becomes 0.95, 0.98 and
        // 1.02. This must precede flip and tiling, as the 0.5 limit assumes one turn is 1.
        const float hi = std::max({tc[0].u, tc[1].u, tc[2].u});
        for (int c = 0; c < 3; ++c)
          if (hi - tc[c].u > 0.5f) tc[c].u += 1.0f;
      }
    }
    for (int c = 0; c < 3; ++c) {
      // Flip comes before tiling: 0.25 with a tile of 2 gives 0.75 and then 1.5, where the reverse
      // order would give 0.5.
      if (flip[0]) tc[c].u = 1.0f - tc[c].u;
      if (flip[1]) tc[c].v = 1.0f - tc[c].v;
      tc[c].u *= tile[0];
      tc[c].v *= tile[1];
    }
  }
}

}  // namespace kwm::geometry
