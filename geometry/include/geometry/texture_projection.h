// TextureProjection: the sub-record that ends the payloads of the indexed
// triangle mesh and the subdivision surface, and the texture coordinates it
// computes in place of the file's.
//
// Layout: uint8 kind; for kinds 1..6, 16 float32 (the matrix, row by row),
// three bool and three float32; any other kind is "no projection" and nothing
// follows it (the kind byte is written back as it was read).
//
// The matrix carries mesh coordinates into the projection's own frame (row
// vectors, p' = p M), where every kind works on a unit-sized gizmo centred on
// the origin; scaling, turning and moving the gizmo is the matrix's work. The
// kinds are those a modeller's texture-mapping tool offers:
//   1 planar:      u = x + 1/2, v = y + 1/2 (projected along z);
//   2 cylindrical: u = atan2(y, x) / 2 pi + 1/2 around z, v = z + 1/2;
//   3 spherical:   u as cylindrical, v = atan2(z, sqrt(x^2 + y^2)) / pi + 1/2;
//   4 shrink-wrap: the whole image is wrapped from the south pole: the
//                  direction's polar angle from the north pole, th in 0..pi,
//                  and its azimuth a give u = 1/2 + (th / 2pi) cos a,
//                  v = 1/2 + (th / 2pi) sin a, so the image's centre sits at
//                  the north pole and its rim closes at the south pole;
//   5 box:         planar along whichever axis the face's normal (in the
//                  gizmo frame) is closest to: x faces use (y, z), y faces
//                  (x, z), z faces (x, y), each + 1/2, with u reversed on
//                  the faces where that keeps the image from reading
//                  mirrored when the face is seen from outside (+x: y, -x:
//                  -y, +y: -x, -y: x, +z: x, -z: -x);
//   6 face:        every triangle shows the whole image: its corners get
//                  (0, 0), (1, 0) and (1, 1).
// The three bools flip u, v and w (x -> 1 - x) and the three floats tile
// them (x -> x * tile), flipping first; w has no use in a 2-component
// coordinate and is carried only. The wrapping kinds (2, 3, 4) keep each
// triangle on one side of their seam: a triangle whose u values span more
// than one half has the smaller ones moved up by 1, so the image repeats
// across the seam instead of running backwards through the whole texture.
//
// Coordinates are made per face corner (a box's corner shared by faces that
// look along different axes needs several), once, from the positions the
// payload gave: vertices moved later by scripts or channels keep the
// coordinates of where they were projected, as paint sticks to a surface.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/matrix4.h"
#include "core/vec3.h"
#include "subdiv/surface.h"

namespace kwm {
class PayloadReader;
class PayloadWriter;
}  // namespace kwm

namespace kwm::geometry {

enum class ProjectionKind : uint8_t {
  planar = 1,
  cylindrical = 2,
  spherical = 3,
  shrinkWrap = 4,
  box = 5,
  face = 6,
};

struct TextureProjection {
  uint8_t kind = 0;  // as read; active() tells whether it names a projection
  Matrix4 matrix;
  std::array<bool, 3> flip{};                   // u, v, w
  std::array<float, 3> tile{1.0f, 1.0f, 1.0f};  // u, v, w

  bool active() const { return kind >= 1 && kind <= 6; }

  // The sub-record; false when the payload ended or was malformed (the
  // fields after the cut keep their values).
  bool read(PayloadReader& in);
  void write(PayloadWriter& out) const;

  // The coordinates of corner c of face f at pool index 3 f + c, for faces
  // given as three position indices each. A face naming a position that does
  // not exist gets (0, 0) at all three corners. Does nothing when inactive.
  void project(std::span<const Vec3> positions, std::span<const std::array<uint32_t, 3>> faces,
               std::vector<subdiv::TexCoord>& out) const;
};

}  // namespace kwm::geometry
