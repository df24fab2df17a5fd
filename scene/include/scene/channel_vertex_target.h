// What the vertex channels need of a mesh: write access to its base vertex
// positions. The geometry classes implement it; scene/ cannot see them.
#pragma once

#include "core/vec3.h"

namespace kwm::scene {

class BaseVertexTarget {
 public:
  virtual int baseVertexCount() const = 0;
  // index is within 0..baseVertexCount()-1; the channel checks it first.
  virtual void setBaseVertexPosition(int index, Vec3 position) = 0;
  // Called once after a channel has written its positions, so the mesh
  // rebuilds what it derives from the base (normals, subdivision levels).
  virtual void baseVerticesChanged() = 0;

 protected:
  ~BaseVertexTarget() = default;
};

}  // namespace kwm::scene
