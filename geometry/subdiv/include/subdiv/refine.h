// The geometry of a level from its topology: positions and per-vertex texture
// coordinates through the stencils, per-corner texture coordinates by
// midpoints, face normals, and vertex normals per sector. These are the stages
// that run again when vertices move; none of them allocates once a level's
// arrays have their sizes.
#pragma once

#include "subdiv/surface.h"

namespace kwm::subdiv {

// The stencils of level L + 1 (written into child.fromParent) from level L's
// topology. Throws only std::bad_alloc.
void buildStencils(const Topology& parent, Topology& child);

// Level 0's positions (and, when `withTexCoords`, texture coordinates) from
// the base mesh, then, unless `withNormals` is false, its normals. Sizes the
// arrays on first use (may throw std::bad_alloc then).
void baseGeometry(const BaseMesh& mesh, Level& level, bool withTexCoords, bool withNormals = true);
// Level L + 1's positions (and, when `withTexCoords`, texture coordinates)
// from level L, then, unless `withNormals` is false, its normals. Sizes the
// arrays on first use (may throw std::bad_alloc then). A level built without
// normals has none until computeNormals runs on it.
void refinedGeometry(const Level& parent, Level& child, bool withTexCoords, bool withNormals = true);

// Face normals normalise((q - p) x (r - p)); each sector's normal is the
// normalised sum of its corners' face normals weighted by the corner angles.
void computeNormals(Level& level);

}  // namespace kwm::subdiv
