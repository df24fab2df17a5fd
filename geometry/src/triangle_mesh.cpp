/*
 * Holds a mesh as stored, with separate indices for positions, normals and texture coordinates,
 * next to the triangles derived from it. Reading and copying set the stored fields and then call
 * rebuild, which drops faces with indices out of range and fills in normals or projected
 * coordinates. Writing uses the stored fields, so neither dropped faces nor derived data alter the
 * payload. Moving vertices takes setVertexPosition for each one and a single updateVertexPositions
 * at the end.
 */
#include "geometry/triangle_mesh.h"

#include <algorithm>
#include <span>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "payload_helpers.h"

namespace kwm::geometry {
namespace {

// Faces whose indices are read in one run.
constexpr std::size_t kFaceBatch = 256;

}  // namespace

MeshView TriangleMesh::view() const {
  // normals_ is filled only when the payload brought no normals; rebuild sets normalsComputed_ to
  // tell which array the triangles index.
  return {positions_,
          normalsComputed_ ? std::span<const Vec3>(normals_) : std::span<const Vec3>(fileNormals_),
          texCoords_, triangles_, facetListStart_};
}

bool TriangleMesh::vertexPosition(int32_t i, Vec3& out) const {
  if (i < 0 || i >= vertexCount()) return false;
  out = positions_[static_cast<std::size_t>(i)];
  return true;
}

bool TriangleMesh::setVertexPosition(int32_t i, Vec3 p) {
  if (i < 0 || i >= vertexCount()) return false;
  // Only the position changes here. Normals and dependants stay as they were until
  // updateVertexPositions, so many vertices can be moved for the cost of one update.
  positions_[static_cast<std::size_t>(i)] = p;
  return true;
}

void TriangleMesh::updateVertexPositions() {
  // Normals that came with the payload are kept as they are, and projected texture coordinates are
  // not made anew either.
  if (normalsComputed_) computeVertexNormals(positions_, triangles_, normals_);
  geometryChanged();
}

void TriangleMesh::rebuild() {
  const bool hasNormals = !fileNormals_.empty();
  const bool hasTexCoords = !fileTexCoords_.empty();
  const bool projected = projection_.active();
  const auto nv = positions_.size();

  std::vector<std::array<uint32_t, 3>> allFaces;
  // The projection gets every stored face, also those dropped below, and makes three coordinates
  // for each.
  if (projected)
    for (const auto& list : facetLists_)
      for (const MeshFace& f : list) allFaces.push_back(f.v);

  triangles_.clear();
  // Holds one entry more than there are lists, so list l spans entries l to l + 1. Lists with 3
  // and 2 valid faces give 0, 3, 5.
  facetListStart_.assign(1, 0);
  int32_t faceIndex = 0;
  const std::size_t nn = fileNormals_.size();
  const std::size_t nt = fileTexCoords_.size();
  for (const auto& list : facetLists_) {
    if (hasNormals && hasTexCoords && !projected) {
      // The usual file: every index taken as it is, each array checked once
      // against its largest index.
      for (const MeshFace& f : list) {
        const bool valid = std::max({f.v[0], f.v[1], f.v[2]}) < nv &&
                           std::max({f.n[0], f.n[1], f.n[2]}) < nn && std::max({f.t[0], f.t[1], f.t[2]}) < nt;
        if (!valid) continue;
        Triangle& tri = triangles_.emplace_back();
        for (int c = 0; c < 3; ++c) {
          const auto cc = static_cast<std::size_t>(c);
          tri.v[c] = static_cast<int32_t>(f.v[cc]);
          tri.n[c] = static_cast<int32_t>(f.n[cc]);
          tri.t[c] = static_cast<int32_t>(f.t[cc]);
        }
      }
      facetListStart_.push_back(static_cast<int32_t>(triangles_.size()));
      continue;
    }
    for (const MeshFace& f : list) {
      // Counts dropped faces too, to stay in step with the projected coordinates. If the second of
      // three faces is invalid, the third still uses coordinates 6, 7 and 8. The branch above can
      // leave the counter alone because it never runs with a projection.
      const int32_t index = faceIndex++;
      bool valid = true;
      for (int c = 0; c < 3; ++c) {
        const auto cc = static_cast<std::size_t>(c);
        valid = valid && f.v[cc] < nv;
        if (hasNormals) valid = valid && f.n[cc] < fileNormals_.size();
        if (hasTexCoords && !projected) valid = valid && f.t[cc] < fileTexCoords_.size();
      }
      if (!valid) continue;
      Triangle tri{};
      for (int c = 0; c < 3; ++c) {
        const auto cc = static_cast<std::size_t>(c);
        tri.v[c] = static_cast<int32_t>(f.v[cc]);
        // Computed normals are one per vertex, so the position index serves for them as well.
        tri.n[c] = static_cast<int32_t>(hasNormals ? f.n[cc] : f.v[cc]);
        // -1 marks a corner without texture coordinates.
        tri.t[c] = projected ? 3 * index + c : (hasTexCoords ? static_cast<int32_t>(f.t[cc]) : -1);
      }
      triangles_.push_back(tri);
    }
    facetListStart_.push_back(static_cast<int32_t>(triangles_.size()));
  }

  normalsComputed_ = !hasNormals;
  if (hasNormals) {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<Vec3>().swap(normals_);
  } else {
    // Needs the finished triangles_, so it can't move above the loop.
    computeVertexNormals(positions_, triangles_, normals_);
  }

  texCoords_.clear();
  if (projected) {
    projection_.project(positions_, allFaces, texCoords_);
  } else {
    texCoords_.reserve(fileTexCoords_.size());
    for (const Float4& t : fileTexCoords_) texCoords_.push_back({t.x, t.y});
  }
  geometryChanged();
}

bool TriangleMesh::readPayload(PayloadReader& in, scene::ObjectRefs& refs) {
  SceneNode::readPayload(in, refs);
  readPositions(in, positions_);
  in.readVec3Array(fileNormals_);
  in.readVec3Array(fileTexCoords_);
  in.readIntArray(faceValues_);
  in.readBool(faceValuesInUse_);

  facetLists_.clear();
  materials_.clear();
  const bool hasNormals = !fileNormals_.empty();
  const bool hasTexCoords = !fileTexCoords_.empty();
  // Each index takes at least one byte.
  const std::size_t perFace = 3 * (1 + (hasNormals ? 1 : 0) + (hasTexCoords ? 1 : 0));
  const std::size_t minFaceBytes = perFace;
  std::array<uint32_t, 9 * kFaceBatch> indices;
  uint32_t lists = 0;
  if (in.readCount(lists, kMinFacetListBytes)) {
    for (uint32_t l = 0; l < lists && !in.failed(); ++l) {
      int32_t ref = 0;
      uint32_t count = 0;
      if (!in.readRef(ref) || !in.readCount(count, minFaceBytes)) break;
      materials_.emplace_back(asMaterial(refs.object(ref)));
      auto& faces = facetLists_.emplace_back();
      faces.reserve(count);
      // The indices are read in runs of whole faces; a run cut short keeps
      // the faces before the one it failed in, as reading face by face would.
      for (uint32_t done = 0; done < count;) {
        const std::size_t batch = std::min<std::size_t>(kFaceBatch, count - done);
        // With 6 indices per face, a list of 300 faces is read as 1536 values and then 264.
        const std::size_t wanted = batch * perFace;
        const std::size_t got = in.readVarints(std::span(indices.data(), wanted));
        // Only whole faces are taken from a short run: 1000 values at 6 per face give 166 faces,
        // and the last 4 values are ignored.
        for (std::size_t k = 0; k + perFace <= got; k += perFace) {
          const uint32_t* e = indices.data() + k;
          MeshFace& face = faces.emplace_back();
          face.v = {e[0], e[1], e[2]};
          // Texture indices directly follow the position indices when there are no normals, so the
          // offset has to move with what is present.
          const uint32_t* rest = e + 3;
          if (hasNormals) {
            face.n = {rest[0], rest[1], rest[2]};
            rest += 3;
          }
          if (hasTexCoords) face.t = {rest[0], rest[1], rest[2]};
        }
        if (got < wanted) break;
        done += static_cast<uint32_t>(batch);
      }
    }
  }
  projection_.read(in);
  // Runs even after a failed read, so that the triangles always belong to the stored fields now in
  // place.
  rebuild();
  return !in.failed();
}

void TriangleMesh::writePayload(PayloadWriter& out, const scene::RefNumbering& refs) const {
  SceneNode::writePayload(out, refs);
  writePositions(out, positions_);
  // Computed normals are not written: the stored array is empty then, and a reader computes them
  // again.
  writePositions(out, fileNormals_);
  out.writeVec3Array(fileTexCoords_);
  out.writeIntArray(faceValues_);
  out.writeBool(faceValuesInUse_);
  out.writeInt32(static_cast<int32_t>(facetLists_.size()));
  for (std::size_t l = 0; l < facetLists_.size(); ++l) {
    out.writeRef(refs.indexOf(l < materials_.size() ? materials_[l].get() : nullptr));
    out.writeInt32(static_cast<int32_t>(facetLists_[l].size()));
    for (const MeshFace& f : facetLists_[l]) {
      for (uint32_t v : f.v) out.writeVarint(v);
      // These conditions decide how many indices a face has and must match those in readPayload,
      // which infers the layout from the same two arrays.
      if (!fileNormals_.empty())
        for (uint32_t n : f.n) out.writeVarint(n);
      if (!fileTexCoords_.empty())
        for (uint32_t t : f.t) out.writeVarint(t);
    }
  }
  projection_.write(out);
}

void TriangleMesh::copyFieldsTo(scene::WorldObject& copy) const {
  Geometry::copyFieldsTo(copy);
  auto& c = static_cast<TriangleMesh&>(copy);
  c.positions_ = positions_;
  c.fileNormals_ = fileNormals_;
  c.fileTexCoords_ = fileTexCoords_;
  c.faceValues_ = faceValues_;
  c.faceValuesInUse_ = faceValuesInUse_;
  c.facetLists_ = facetLists_;
  c.projection_ = projection_;
  // Triangles and normals are derived again from the fields just copied, so all of those have to
  // be set before this call.
  c.rebuild();
  // Projected coordinates stay those made from the positions as read.
  c.texCoords_ = texCoords_;
}

}  // namespace kwm::geometry
