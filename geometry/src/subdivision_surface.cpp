/*
 * Keeps the faces, texture coordinates, creases and hidden edges as they are stored, and turns
 * them into a base mesh from which surface_ makes the displayed level. Reading and copying fill
 * the stored fields first and then call rebuild, the one place where the base mesh is put
 * together. Positions live in surface_ alone, so writing and copying fetch them from there. A
 * vertex edit goes through setVertexPosition and is followed by updateVertexPositions, which also
 * reports the change.
 */
#include "geometry/subdivision_surface.h"

#include <algorithm>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "payload_helpers.h"

namespace kwm::geometry {

MeshView SubdivisionSurface::view() const {
  const subdiv::Level& level = surface_.displayed();
  return {level.positions, level.normals, level.texCoords, level.topology.triangles,
          level.topology.facetListStart};
}

// Counts base vertices, not those of the displayed level that view() returns, so an index into the
// view is no valid argument for the vertex methods.
int32_t SubdivisionSurface::vertexCount() const {
  return static_cast<int32_t>(surface_.baseMesh().positions.size());
}

bool SubdivisionSurface::vertexPosition(int32_t i, Vec3& out) const {
  if (i < 0 || i >= vertexCount()) return false;
  out = surface_.baseMesh().positions[static_cast<std::size_t>(i)];
  return true;
}

bool SubdivisionSurface::setVertexPosition(int32_t i, Vec3 p) { return surface_.setVertexPosition(i, p); }

void SubdivisionSurface::updateVertexPositions() {
  surface_.updateVertexPositions();
  geometryChanged();
}

void SubdivisionSurface::setDetailLevel(int32_t level) {
  // The levels are compared before and after rather than with the requested one, so a request that
  // changes neither the shown nor the built level causes no geometryChanged.
  const int32_t before = surface_.builtLevel();
  const int32_t shown = surface_.getDetailLevel();
  surface_.setDetailLevel(level);
  if (surface_.getDetailLevel() != shown || surface_.builtLevel() != before) geometryChanged();
}

void SubdivisionSurface::rebuild(std::vector<Vec3> positions, int32_t displayLevel, int32_t builtLevel) {
  subdiv::BaseMesh mesh;
  mesh.positions = std::move(positions);
  mesh.creases = creases_;
  mesh.hiddenEdges = hiddenEdges_;
  // Only these two bits go to the surface; flags_ itself keeps the full value for writePayload.
  mesh.flags = static_cast<uint32_t>(flags_) & (subdiv::kAllEdgesVisible | subdiv::kCornerTexCoords);
  mesh.displayLevel = displayLevel;
  mesh.builtLevel = builtLevel;
  const bool projected = projection_.active();
  const bool hasTexCoords = !fileTexCoords_.empty();
  if (projected) {
    // Per corner, in face order over all facet lists.
    std::vector<std::array<uint32_t, 3>> faces;
    for (const auto& list : facetLists_)
      for (const Face& f : list) faces.push_back(f.v);
    // Has to run before the move into surface_ below, as it reads mesh.positions. The result holds
    // three entries per face, in the order of faces.
    projection_.project(mesh.positions, faces, mesh.texCoords);
    mesh.flags |= subdiv::kCornerTexCoords;
  } else if (hasTexCoords) {
    mesh.texCoords.reserve(fileTexCoords_.size());
    for (const Float4& t : fileTexCoords_) mesh.texCoords.push_back({t.x, t.y});
  }
  uint32_t corner = 0;
  mesh.facetLists.resize(facetLists_.size());
  for (std::size_t l = 0; l < facetLists_.size(); ++l) {
    auto& out = mesh.facetLists[l];
    out.reserve(facetLists_[l].size());
    for (const Face& f : facetLists_[l]) {
      subdiv::BaseFace face;
      for (int c = 0; c < 3; ++c) {
        const auto cc = static_cast<std::size_t>(c);
        face.v[c] = f.v[cc];
        // Projected coordinates are numbered by corner: the second face, counted over all lists,
        // uses 3, 4 and 5. The stored indices in f.t are bypassed but kept for writing.
        face.t[c] = projected ? corner + cc : f.t[cc];
      }
      // Runs on across facet lists, matching the order in which faces was filled.
      corner += 3;
      out.push_back(face);
    }
  }
  surface_.setMesh(std::move(mesh));
  geometryChanged();
}

bool SubdivisionSurface::readPayload(PayloadReader& in, scene::ObjectRefs& refs) {
  SceneNode::readPayload(in, refs);
  std::vector<Vec3> positions;
  readPositions(in, positions);
  in.readVec3Array(fileTexCoords_);

  facetLists_.clear();
  materials_.clear();
  const bool hasTexCoords = !fileTexCoords_.empty();
  // Each index takes at least one byte, and texture indices are present only when there are
  // texture coordinates. writePayload tests the same condition, and the two must stay in step.
  const std::size_t minFaceBytes = hasTexCoords ? 6 : 3;
  uint32_t lists = 0;
  if (in.readCount(lists, kMinFacetListBytes)) {
    for (uint32_t l = 0; l < lists && !in.failed(); ++l) {
      int32_t ref = 0;
      uint32_t count = 0;
      if (!in.readRef(ref) || !in.readCount(count, minFaceBytes)) break;
      // Material and facet list are added together, so both vectors share one index.
      materials_.emplace_back(asMaterial(refs.object(ref)));
      auto& faces = facetLists_.emplace_back();
      faces.reserve(count);
      for (uint32_t f = 0; f < count; ++f) {
        Face face;
        for (uint32_t& v : face.v) in.readVarint(v);
        if (hasTexCoords)
          for (uint32_t& t : face.t) in.readVarint(t);
        // A face cut short is dropped, while the complete ones before it stay.
        if (in.failed()) break;
        faces.push_back(face);
      }
    }
  }

  int32_t displayLevel = 0, builtLevel = 0;
  in.readInt32(displayLevel);
  in.readInt32(builtLevel);

  creases_.clear();
  uint32_t n = 0;
  // varint, varint, float32: at least 6 bytes.
  if (in.readCount(n, 6)) {
    creases_.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      subdiv::CreaseEntry c;
      in.readVarint(c.a);
      in.readVarint(c.b);
      in.readFloat32(c.weight);
      if (in.failed()) break;
      creases_.push_back(c);
    }
  }
  hiddenEdges_.clear();
  uint32_t m = 0;
  if (in.readCount(m, 2)) {
    hiddenEdges_.reserve(m);
    for (uint32_t i = 0; i < m; ++i) {
      subdiv::VertexPair e;
      in.readVarint(e.a);
      in.readVarint(e.b);
      if (in.failed()) break;
      hiddenEdges_.push_back(e);
    }
  }
  in.readInt32(flags_);
  projection_.read(in);

  // Runs after a failed read too, so the surface matches whatever fields were filled; the caller
  // learns of the failure from the return value.
  rebuild(std::move(positions), displayLevel, builtLevel);
  return !in.failed();
}

void SubdivisionSurface::writePayload(PayloadWriter& out, const scene::RefNumbering& refs) const {
  SceneNode::writePayload(out, refs);
  writePositions(out, surface_.baseMesh().positions);
  out.writeVec3Array(fileTexCoords_);
  out.writeInt32(static_cast<int32_t>(facetLists_.size()));
  for (std::size_t l = 0; l < facetLists_.size(); ++l) {
    // A list without a material entry is written with the reference for null, since the reader
    // expects one reference per list.
    out.writeRef(refs.indexOf(l < materials_.size() ? materials_[l].get() : nullptr));
    out.writeInt32(static_cast<int32_t>(facetLists_[l].size()));
    for (const Face& f : facetLists_[l]) {
      for (uint32_t v : f.v) out.writeVarint(v);
      if (!fileTexCoords_.empty())
        for (uint32_t t : f.t) out.writeVarint(t);
    }
  }
  // Both levels come from the surface, so a later setDetailLevel is reflected in the payload.
  out.writeInt32(surface_.getDetailLevel());
  out.writeInt32(surface_.builtLevel());
  out.writeInt32(static_cast<int32_t>(creases_.size()));
  for (const subdiv::CreaseEntry& c : creases_) {
    out.writeVarint(c.a);
    out.writeVarint(c.b);
    out.writeFloat32(c.weight);
  }
  out.writeInt32(static_cast<int32_t>(hiddenEdges_.size()));
  for (const subdiv::VertexPair& e : hiddenEdges_) {
    out.writeVarint(e.a);
    out.writeVarint(e.b);
  }
  out.writeInt32(flags_);
  projection_.write(out);
}

void SubdivisionSurface::copyFieldsTo(scene::WorldObject& copy) const {
  Geometry::copyFieldsTo(copy);
  auto& c = static_cast<SubdivisionSurface&>(copy);
  c.fileTexCoords_ = fileTexCoords_;
  c.facetLists_ = facetLists_;
  c.creases_ = creases_;
  c.hiddenEdges_ = hiddenEdges_;
  c.flags_ = flags_;
  c.projection_ = projection_;
  // Comes last, because rebuild derives the mesh from the fields of the copy set above. The
  // positions are passed by value, so the source keeps its own.
  c.rebuild(surface_.baseMesh().positions, surface_.getDetailLevel(), surface_.builtLevel());
}

}  // namespace kwm::geometry
