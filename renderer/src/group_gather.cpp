#include "renderer/group_gather.h"

#include "scene/label.h"
#include "scene/light.h"
#include "scene/material.h"

namespace kwm::renderer {
namespace {

// Where a map's coordinates come from in its mode: the mesh's (0), the
// environment (1, 2) or a projection (3), through the map's matrix.
raster::TexCoordSource sourceFor(int32_t mode, const Matrix4& matrix) {
  raster::TexCoordSource s;
  s.matrix = matrix;
  if (mode == 1 || mode == 2) {
    s.gen = raster::TexGen::Environment;
  } else if (mode == 3) {
    s.gen = raster::TexGen::Projected;
  }
  return s;
}

}  // namespace

void Renderer::fillGroupInput(raster::MeshGroupInput& in, const GroupGather& gather, const scene::Material& m,
                              const DrawItem& item) const {
  const bool textured = item.has(kItemTextured);
  const bool reflective = item.has(kItemReflective);
  const bool bumped = item.has(kItemBumped) && !reflective;
  in.positions = gather.positions();
  in.normals = gather.normals();
  in.texCoords = gather.texCoords();
  in.indices = gather.indices();
  in.modelView = model_;
  fillMaterialInput(in, m, textured);
  in.ambient = ambient_;
  in.lightMask = lightMask_;
  in.opacity = m.opacity() * visibility_;
  in.needsClipping = cullResult_ != 2;
  in.modulated = textured;
  in.separateSpecular = reflective || bumped;
  in.texture[0] = sourceFor(m.colorMapMode(), m.colorTextureMatrix());
  if (reflective) {
    in.texture[1] = sourceFor(m.reflectionMapMode(), m.reflectionTextureMatrix());
  } else if (bumped) {
    in.texture[1] = sourceFor(0, m.colorTextureMatrix());
  }
}

std::vector<raster::LightSource> pipelineLights(const std::vector<LightRecord>& records) {
  std::vector<raster::LightSource> lights;
  lights.reserve(records.size());
  for (const LightRecord& r : records) {
    const scene::Light& l = *r.light;
    raster::LightSource s;
    s.transform = r.transform;
    s.parallel = l.parallel();
    s.color = l.color();
    s.brightness = l.brightness();
    s.beamWidth = l.beamWidth();
    s.innerBeamWidth = l.innerBeamWidth();
    s.decay = l.decay();
    s.decayStart = l.decayStart();
    s.diffuse = l.diffuse();
    s.specular = l.specular();
    lights.push_back(s);
  }
  return lights;
}

void fillMaterialInput(raster::MeshGroupInput& in, const scene::Material& m, bool textured) {
  in.material = {m.diffuseColor(),     m.ambientColor(), m.specularColor(),
                 m.selfIllumination(), m.shininess(),    m.shininessStrength(),
                 m.specularPower(),    m.shader(),       textured};
  in.opacityFalloff = m.opacityFalloff();
  in.cullBackFaces = !m.doubleSided();
  in.edges.silhouette = {m.silhouetteEdgeColor(), m.silhouetteEdgeThickness()};
  in.edges.boundary = {m.boundaryEdgeColor(), m.boundaryEdgeThickness()};
  in.edges.sharp = {m.sharpEdgeColor(), m.sharpEdgeThickness()};
  in.edges.creaseAngle = m.sharpEdgeCreaseAngle();
}

raster::SingleInput labelInput(const scene::Label& node, const Matrix4& model, float visibility) {
  const scene::Image& image = *node.image();
  raster::SingleInput in;
  // A label has no transform: both points are in its parent's frame.
  in.anchor = model.transformPoint(node.offset3D());
  in.target = model.transformPoint(node.targetOffset3D());
  in.offsetX = node.offset2D().x;
  in.offsetY = node.offset2D().y;
  in.width = node.size().x > 0.0f ? node.size().x : static_cast<float>(image.width());
  in.height = node.size().y > 0.0f ? node.size().y : static_cast<float>(image.height());
  in.alignment = node.alignment();
  in.lineMode = node.lineMode();
  in.attachMode = node.attachMode();
  in.targetOffsetX = node.targetOffset2D().x;
  in.targetOffsetY = node.targetOffset2D().y;
  in.lineWidth = node.lineWidth();
  in.lineColor = node.lineColor();
  in.visibility = visibility;
  return in;
}

std::size_t GroupGather::CornerHash::operator()(const CornerKey& k) const {
  uint64_t h = 1469598103934665603ull;
  for (int32_t w : {k.v, k.n, k.t}) h = (h ^ static_cast<uint32_t>(w)) * 1099511628211ull;
  return static_cast<std::size_t>(h);
}

bool GroupGather::gather(const geometry::MeshView& mesh, int32_t group) {
  mesh_ = mesh;
  positions_.clear();
  normals_.clear();
  texCoords_.clear();
  indices_.clear();
  corners_.clear();
  const auto triangles = mesh_.facetList(group);
  const auto nt = static_cast<int32_t>(mesh_.texCoords.size());
  const bool lit = !mesh_.normals.empty();
  groupHasTexCoords_ = nt > 0;
  if (gatherDirect(triangles)) return !indices_.empty();
  // Where every corner's normal and coordinate indices repeat its vertex
  // index (computed normals, and most files), the vertex alone names the
  // corner: a table by vertex, stamped per gather, replaces the hash.
  bool byVertex = true;
  for (const geometry::Triangle& tri : triangles) {
    for (int c = 0; c < 3; ++c)
      byVertex = byVertex && (!lit || tri.n[c] == tri.v[c]) && (nt == 0 || tri.t[c] == tri.v[c]);
    if (!byVertex) break;
  }
  if (byVertex) {
    gatherByVertex(triangles);
  } else {
    gatherByCorner(triangles);
  }
  groupPositions_ = positions_;
  groupNormals_ = normals_;
  return !indices_.empty();
}

bool GroupGather::gatherDirect(std::span<const geometry::Triangle> triangles) {
  const auto nv = static_cast<int32_t>(mesh_.positions.size());
  const auto nn = static_cast<int32_t>(mesh_.normals.size());
  const auto nt = static_cast<int32_t>(mesh_.texCoords.size());
  const bool lit = nn > 0;
  // Where every corner's normal and coordinate indices repeat its vertex index
  // and the group's corners outnumber the mesh's vertices (the common whole
  // mesh of one material), the pipeline reads the mesh's own positions and
  // normals by vertex index: nothing is copied but the coordinates, which
  // differ in type. A corner without a coordinate (its index beyond them) gets
  // (0, 0) either way. A small group of a large mesh is gathered by the other
  // ways, so that the pipeline does not walk every vertex of the mesh for it.
  if ((lit && nn != nv) || triangles.size() * 3 < static_cast<std::size_t>(nv)) return false;
  // Written through a pointer into the sized array: push_back reloads the
  // array's end at every corner, which cost more than the tests.
  indices_.resize(triangles.size() * 3);
  uint32_t* out = indices_.data();
  for (const geometry::Triangle& tri : triangles) {
    bool same = true;
    bool valid = true;
    for (int c = 0; c < 3; ++c) {
      same &= (!lit || tri.n[c] == tri.v[c]) & (nt == 0 || tri.t[c] == tri.v[c]);
      valid &= static_cast<uint32_t>(tri.v[c]) < static_cast<uint32_t>(nv);
    }
    if (!same) {
      indices_.clear();
      return false;
    }
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint32_t>(tri.v[c]);
    out += valid ? 3 : 0;
  }
  indices_.resize(static_cast<std::size_t>(out - indices_.data()));
  groupPositions_ = mesh_.positions;
  groupNormals_ = lit ? mesh_.normals : std::span<const Vec3>{};
  texCoords_.resize(static_cast<std::size_t>(nt));
  for (std::size_t i = 0; i < texCoords_.size(); ++i)
    texCoords_[i] = {mesh_.texCoords[i].u, mesh_.texCoords[i].v};
  return true;
}

template <class FindCorner>
void GroupGather::gatherCorners(std::span<const geometry::Triangle> triangles, FindCorner findCorner) {
  const auto nv = static_cast<int32_t>(mesh_.positions.size());
  const auto nn = static_cast<int32_t>(mesh_.normals.size());
  const auto nt = static_cast<int32_t>(mesh_.texCoords.size());
  const bool lit = nn > 0;
  for (const geometry::Triangle& tri : triangles) {
    bool valid = true;
    for (int c = 0; c < 3; ++c) {
      valid = valid && tri.v[c] >= 0 && tri.v[c] < nv && (!lit || (tri.n[c] >= 0 && tri.n[c] < nn));
    }
    if (!valid) continue;
    for (int c = 0; c < 3; ++c) {
      const int32_t t = tri.t[c] >= 0 && tri.t[c] < nt ? tri.t[c] : -1;
      const CornerKey key{tri.v[c], lit ? tri.n[c] : -1, t};
      const auto [corner, added] = findCorner(key, static_cast<uint32_t>(positions_.size()));
      if (added) {
        positions_.push_back(mesh_.positions[static_cast<std::size_t>(key.v)]);
        if (lit) normals_.push_back(mesh_.normals[static_cast<std::size_t>(key.n)]);
        if (groupHasTexCoords_) {
          const geometry::TexCoord tc =
              t >= 0 ? mesh_.texCoords[static_cast<std::size_t>(t)] : geometry::TexCoord{};
          texCoords_.push_back({tc.u, tc.v});
        }
      }
      indices_.push_back(corner);
    }
  }
}

void GroupGather::gatherByVertex(std::span<const geometry::Triangle> triangles) {
  const auto nv = static_cast<std::size_t>(mesh_.positions.size());
  if (++cornerStamp_ == 0) {
    std::fill(vertexStamps_.begin(), vertexStamps_.end(), 0u);
    cornerStamp_ = 1;
  }
  if (vertexStamps_.size() < nv) {
    vertexStamps_.resize(nv, 0u);
    vertexCorners_.resize(nv);
  }
  gatherCorners(triangles, [this](const CornerKey& key, uint32_t next) {
    const auto v = static_cast<std::size_t>(key.v);
    if (vertexStamps_[v] == cornerStamp_) return std::pair{vertexCorners_[v], false};
    vertexStamps_[v] = cornerStamp_;
    vertexCorners_[v] = next;
    return std::pair{next, true};
  });
}

void GroupGather::gatherByCorner(std::span<const geometry::Triangle> triangles) {
  corners_.reserve(triangles.size() * 2);
  gatherCorners(triangles, [this](const CornerKey& key, uint32_t next) {
    const auto [it, inserted] = corners_.try_emplace(key, next);
    return std::pair{it->second, inserted};
  });
}

}  // namespace kwm::renderer
