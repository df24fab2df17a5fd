/*
 * Holds a base mesh and a stack of refined levels, each computed from the one below it, with level
 * 0 coming straight from the base. Loading a mesh replaces the whole stack; asking for more detail
 * only appends to it. Moving a vertex changes the base alone, so the levels show the move only
 * after updateVertexPositions has run.
 */
#include "subdiv/surface.h"

#include <algorithm>
#include <limits>
#include <new>

#include "subdiv/refine.h"

namespace kwm::subdiv {

// Child starts are four times the parent's, so list i covers the same patch at each level: starts
// {0, 2, 5} become {0, 8, 20}, and list 1 grows from 3 triangles to 12.
std::span<const Triangle> Level::facetList(int32_t i) const {
  if (i < 0 || i >= facetListCount()) return {};
  const auto& start = topology.facetListStart;
  return std::span<const Triangle>(topology.triangles)
      .subspan(static_cast<std::size_t>(start[i]), static_cast<std::size_t>(start[i + 1] - start[i]));
}

Surface::Surface() { levels_.push_back(std::make_unique<Level>()); }

Surface::~Surface() = default;

bool Surface::setMesh(BaseMesh mesh) {
  base_ = std::move(mesh);
  display_ = 0;
  topologyBuilt_ = false;
  levels_.clear();
  // Indices are 32-bit; a payload cannot describe a mesh anywhere near this.
  constexpr std::size_t kMaxBaseCount = std::numeric_limits<int32_t>::max() / 8;
  std::size_t faces = 0;
  for (const auto& list : base_.facetLists) faces += list.size();
  bool built = base_.positions.size() <= kMaxBaseCount && base_.texCoords.size() <= kMaxBaseCount &&
               faces <= kMaxBaseCount;
  if (built) {
    try {
      auto level = std::make_unique<Level>();
      buildBaseTopology(base_, level->topology);
      baseGeometry(base_, *level, true);
      levels_.push_back(std::move(level));
    } catch (const std::bad_alloc&) {
      built = false;
    }
  }
  // An empty level 0 goes in on failure because canRefine and updateVertexPositions use the stack
  // without checking that it has an entry.
  if (!built) {
    base_ = BaseMesh{};
    levels_.clear();
    levels_.push_back(std::make_unique<Level>());
    return false;
  }
  topologyBuilt_ = levels_[0]->topology.manifold;
  const int32_t target = std::max(base_.builtLevel, 0);
  // Running out of memory here still counts as success; the mesh just keeps fewer levels.
  while (builtLevel() < target && buildLevel()) {
  }
  display_ = std::clamp(base_.displayLevel, 0, builtLevel());
  return true;
}

bool Surface::canRefine() const {
  const Topology& top = levels_.back()->topology;
  // A manifold base can still refine into a level that is not one (a face
  // given twice: its children meet four to an edge); refining stops there.
  return topologyBuilt_ && top.manifold && top.faceCount() > 0 && refinedFaceCount(top) <= kMaxLevelFaces &&
         refinedVertexCount(top) <= kMaxLevelVertices;
}

bool Surface::buildLevel() {
  if (!canRefine()) return false;
  const Level& parent = *levels_.back();
  try {
    auto level = std::make_unique<Level>();
    refineTopology(parent.topology, level->topology);
    // Must follow refineTopology, which resets the child topology and would wipe the stencils that
    // refinedGeometry applies next.
    buildStencils(parent.topology, level->topology);
    refinedGeometry(parent, *level, true);
    // Appended only once complete, so a failed allocation leaves the existing levels as they were.
    levels_.push_back(std::move(level));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Lowering the level discards nothing. With levels up to 2 possible, asking for 5 displays 2 and
// returns false; a negative n counts as 0.
bool Surface::setDetailLevel(int32_t n) {
  const int32_t target = std::max(n, 0);
  while (builtLevel() < target && buildLevel()) {
  }
  display_ = std::min(target, builtLevel());
  return display_ == target;
}

const Level* Surface::level(int32_t l) const {
  if (l < 0 || l > builtLevel()) return nullptr;
  return levels_[static_cast<std::size_t>(l)].get();
}

bool Surface::setVertexPosition(int32_t i, Vec3 p) {
  if (i < 0 || static_cast<std::size_t>(i) >= base_.positions.size()) return false;
  base_.positions[static_cast<std::size_t>(i)] = p;
  return true;
}

void Surface::updateVertexPositions() {
  // Passing false leaves texture coordinates alone, since they do not depend on positions. Levels
  // go upwards because each reads its parent's new positions.
  baseGeometry(base_, *levels_[0], false);
  for (std::size_t l = 1; l < levels_.size(); ++l) refinedGeometry(*levels_[l - 1], *levels_[l], false);
}

}  // namespace kwm::subdiv
