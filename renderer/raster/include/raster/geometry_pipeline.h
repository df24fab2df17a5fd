// GeometryPipeline: from a material group (or a screen quad, or an edge) to
// ScreenTriangles.
//
// Per frame: setViewport with the frame's size, camera and fog; setLights with
// the active lights; then each group is transformed, lit, clipped where its
// outcodes say so, and appended to one triangle array. A draw item remembers
// the run of that array that belongs to it and its depth range. Inputs are plain
// data, so that the traversal only has to collect them from the scene.
//
// The vertex stage keeps lit colours as floats through clipping and quantises
// only when a vertex becomes a ScreenVertex, so that a clipped vertex is the
// interpolation of its ends' true colours rather than of rounded bytes.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/color.h"
#include "core/matrix4.h"
#include "core/vec3.h"
#include "raster/clip.h"
#include "raster/env_map.h"
#include "raster/lighting.h"
#include "raster/screen_triangle.h"

namespace kwm::raster {

// The camera's depth planes and projection factors (sx = 1/zoom, sy = aspect/zoom,
// or their mirrored forms for a negative zoom).
struct CameraFrame {
  float front = 0.1f;
  float back = 10.1f;  // max(back offset, 0) + front
  float projX = 1.0f;
  float projY = 1.0f;
};

// Fog by distance along the view direction: the amount of fog colour runs from
// nearLevel at `start` to farLevel at `end` and stays there beyond.
struct FogFrame {
  bool active = false;
  float start = 0.0f;
  float end = 0.0f;
  float nearLevel = 0.0f;
  float farLevel = 1.0f;
  ColorRGB color;
};

struct ViewportSetup {
  int32_t width = 0;  // renderer pixels
  int32_t height = 0;
  float screenScale = 16.0f;        // 16, or 32 when antialiased
  float depthScale = 268435456.0f;  // 2^28 for the software renderer, 1 for devices
  CameraFrame camera;
  FogFrame fog;
};

struct PipelineConstants {
  float screenScale = 16.0f;
  float depthScale = 268435456.0f;
  float scaledWidth = 0.0f;
  float scaledHeight = 0.0f;
  float centerX = 0.0f;
  float centerY = 0.0f;
  // (near + depth range) x depth scale / depth range: depth = depthFactor x
  // (1 - near / distance) puts the front plane at 0 and the back at depthScale.
  float depthFactor = 0.0f;
  float front = 0.0f;
  float depthEpsilon = 0.0f;  // depth scale x 0.000030518044
  float rhwEpsilon = 0.0f;    // the float with bits 0x38000080
  float fogScale = 0.0f;      // 1 / (fog end - fog start) when fog is active
};

// Distance along the view direction to depth units, for the rasteriser's depth
// range.
struct DepthMapping {
  float near = 0.0f;  // the front distance, at least 0
  float depthFactor = 0.0f;
  float depthAt(float distance) const { return depthFactor * (1.0f - near / distance); }
};

// Where a texture coordinate pair comes from: the mesh's own coordinates, the
// reflection of the view ray about the normal looked up in the spherical
// environment tables, or the vertex's projection onto the screen (0..1 across
// it). The matrix is then applied to (u, v, 0).
enum class TexGen : uint8_t { Mesh, Environment, Projected };
struct TexCoordSource {
  TexGen gen = TexGen::Mesh;
  Matrix4 matrix;
};

// One kind of drawn edge; thickness 0 is not drawn.
struct EdgeStyle {
  ColorRGB color;
  uint32_t thickness = 0;
};
// Silhouettes lie between a facet turned to the eye and one turned away,
// boundaries have a single facet, sharp edges join facets whose normals differ
// by more than the crease angle. Edges are found by position, so vertices split
// only for texture seams still share their edges.
struct MeshEdges {
  EdgeStyle silhouette;
  EdgeStyle boundary;
  EdgeStyle sharp;
  float creaseAngle = 60.0f;  // degrees
  float margin = 0.0f;        // screen-rectangle inset for the edge clip, in scaled units

  bool any() const { return silhouette.thickness || boundary.thickness || sharp.thickness; }
};

struct MeshGroupInput {
  std::span<const Vec3> positions;      // model space
  std::span<const Vec3> normals;        // per vertex, model space; empty: unlit
  std::span<const TexCoord> texCoords;  // per vertex; may be empty
  std::span<const uint32_t> indices;    // three per triangle
  Matrix4 modelView;                    // model to camera space
  LightingMaterial material;
  ColorRGB ambient;  // the frame's ambient light
  uint32_t lightMask = 0;
  float opacity = 1.0f;         // material opacity x the item's visibility
  float opacityFalloff = 0.0f;  // -1..1
  bool needsClipping = true;    // the cull result was "partly inside"
  bool cullBackFaces = false;   // single-sided material
  // A texture multiplies the colour by twice the vertex colour, so vertex
  // colours are scaled by 128 instead of 255: full light leaves the texel as it
  // is and brighter light can still brighten it.
  bool modulated = false;
  // The specular sum goes into the specular word instead of being added to the
  // diffuse colour (reflection- and bump-mapped groups).
  bool separateSpecular = false;
  TexCoordSource texture[2];
  MeshEdges edges;
};

struct TriangleRun {
  uint32_t first = 0;
  uint32_t count = 0;
  double nearest = std::numeric_limits<double>::max();
  double farthest = -std::numeric_limits<double>::max();
};

struct MeshGroupResult {
  TriangleRun facets;
  TriangleRun edges;  // drawn after the facets, untextured
};

// The background node's screen quad: its transform maps the unit square onto
// the screen, (0, 0) at the bottom left and (1, 1) at the top right.
struct QuadInput {
  Matrix4 transform;
  ColorRGB color;  // the material's effective colour (white when a map supplies it)
  float visibility = 1.0f;
  bool modulated = false;
};

// A single-material screen node (a label): a picture pinned to a projected
// point, and a line from it to a target. Distances on the screen are renderer
// pixels, x to the right and y downwards; the node's meaning of each field is
// in scene/label.h, which this follows.
struct SingleInput {
  Vec3 anchor;  // camera space: where the picture is pinned before its 2D offset
  Vec3 target;  // camera space: the 3D target, for line mode 1
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float width = 0.0f;  // the picture's size; nothing is drawn unless both are positive
  float height = 0.0f;
  int32_t alignment = 0;   // 0..8: horizontal mod 3, vertical div 3; others count as 0
  int32_t lineMode = 0;    // 0 none, 1 to the 3D target, 2 to the 2D target; others none
  int32_t attachMode = 0;  // 0 the anchor, 1 the centre, 2 the outline; others count as 0
  float targetOffsetX = 0.0f;
  float targetOffsetY = 0.0f;
  int32_t lineWidth = 0;  // pixels; 0 or less: no line
  ColorRGBA lineColor;
  float visibility = 1.0f;
  // The picture's colour: white, modulated by the picture's texels.
  bool textured = true;
};

// Lines of a single node are at most this many pixels wide: wider is no use on
// any screen, and the limit keeps the corners' fixed-point words in range.
inline constexpr int32_t kMaxSingleLineWidth = 4096;

// The four corners of an edge line of thickness t (screen units) from p to q,
// before rounding: c0 = p + n, c1 = p - n, c2 = q - n, c3 = q + n with
// n = (dy, -dx) x (t + 0.5) / length x 0.5.
struct EdgeQuad {
  float x[4];
  float y[4];
};
EdgeQuad edgeQuadCorners(float px, float py, float qx, float qy, int32_t t);

class GeometryPipeline {
 public:
  GeometryPipeline();
  ~GeometryPipeline();
  GeometryPipeline(const GeometryPipeline&) = delete;
  GeometryPipeline& operator=(const GeometryPipeline&) = delete;

  // Every frame start, after the triangle array was emptied.
  void setViewport(const ViewportSetup& setup);
  const PipelineConstants& constants() const { return k_; }
  DepthMapping depthMapping() const { return {k_.front > 0.0f ? k_.front : 0.0f, k_.depthFactor}; }

  void setLights(std::span<const LightSource> lights);
  std::span<const PreparedLight> lights() const { return lights_; }

  // The renderer's no-culling state while the background tree is drawn: the
  // near plane moves to 0.001 and the far plane is not used.
  void setBackground(bool background) { volume_.background = background; }
  const ClipVolume& clipVolume() const { return volume_; }

  // Lit groups are prepared four vertices at a time where the processor has
  // single-precision vector instructions, with the same arithmetic lane by
  // lane as vertex by vertex; off, every vertex goes alone (tests compare).
  void setFastPath(bool on) { fastPath_ = on; }
  bool fastPath() const { return fastPath_; }

  void clear() {
    triangles_.clear();
    vertices_.clear();
  }
  // The frame's triangles, in the order they were added, and the vertices
  // they index.
  std::span<const IndexedTriangle> triangles() const { return triangles_; }
  std::span<const ScreenVertex> vertices() const { return vertices_; }
  // Triangle i with its vertices copied out.
  ScreenTriangle triangle(uint32_t i) const {
    const IndexedTriangle& t = triangles_[i];
    return {{vertices_[t.v[0]], vertices_[t.v[1]], vertices_[t.v[2]]}};
  }
  // Every triangle so, in order.
  std::vector<ScreenTriangle> screenTriangles() const {
    std::vector<ScreenTriangle> out;
    out.reserve(triangles_.size());
    for (uint32_t i = 0; i < triangles_.size(); ++i) out.push_back(triangle(i));
    return out;
  }

  // Appends the group's triangles (and its edge lines); false when nothing
  // resulted. Indices outside the vertex arrays make the group draw nothing.
  bool addMeshGroup(const MeshGroupInput& group, MeshGroupResult* result);
  // Appends the two triangles of the screen quad.
  bool addQuad(const QuadInput& quad, TriangleRun* run);
  // Appends one pass of a single node: pass 1 its line (the two triangles of
  // an edge line), pass 0 its picture (two triangles, texture coordinates
  // (0, 1) at the top left to (1, 0) at the bottom right). The run is reset.
  // False when the pass draws nothing: the anchor (or, for the line, the 3D
  // target) not in front of the eye, no line asked for, an empty picture, or
  // corners beyond the fixed-point range.
  bool addSingle(const SingleInput& single, int pass, TriangleRun* run);
  // Appends the quad of one edge line between two screen points; the run is
  // extended (first set when it is empty). False when the line is not drawn
  // (clipped away, or of zero length).
  bool addEdgeLine(const ScreenVertex& p, const ScreenVertex& q, ColorRGB color, uint32_t thickness,
                   float margin, TriangleRun* run);

 private:
  // What the facet loop reads of a vertex: its camera-space position (the
  // facing test) and its outcode.
  struct Facing {
    Vec3 eye;
    uint32_t outcode = 0;
  };
  // normal: the camera-space unit normal, or null for an unlit group.
  void prepareVertex(const MeshGroupInput& g, uint32_t index, const Vec3* normal, ClipVertex* out,
                     Facing* facing) const;
  // A lit group, four vertices at a time: what prepareVertex and toScreen
  // give, lane by lane the same arithmetic (several lights, cones, decay,
  // highlights, opacity falloff, generated coordinates). False when the group
  // needs what the batch does not do (the rough-surface shader's highlights),
  // or the fast path is off; it then goes vertex by vertex.
  struct BatchSetup;
  bool batchSetup(const MeshGroupInput& g, BatchSetup* out) const;
  void prepareBatch(const MeshGroupInput& g, const BatchSetup& b, const Matrix4& normalMatrix,
                    const uint32_t* index, bool keepClip);
  bool emit(const ClipVertex* poly, int n, TriangleRun* run);
  // Appends a triangle of vertices already in the vertex array, and one of
  // new vertices (a quad's corners go in once, shared by its two halves).
  void appendTriangle(uint32_t a, uint32_t b, uint32_t c);
  uint32_t appendVertices(const ScreenVertex* v, int n);
  bool toScreen(const ClipVertex& c, ScreenVertex* out) const;
  // Reads the group's prepared vertices (facing_, clip_).
  void addMeshEdges(const MeshGroupInput& g, TriangleRun* run);
  float fogFactor(float distance) const;

  PipelineConstants k_;
#if defined(__SSE2__)
  bool fastPath_ = true;
#else
  bool fastPath_ = false;
#endif
  CameraFrame camera_;
  FogFrame fog_;
  ClipVolume volume_;
  std::vector<PreparedLight> lights_;
  std::vector<IndexedTriangle> triangles_;
  // The frame's vertices. The group being added has a block of its own, by
  // vertex index, from screenBase_ (the screen form that unclipped facets
  // index); clipped facets append theirs after it.
  std::vector<ScreenVertex> vertices_;
  size_t screenBase_ = 0;
  // The group being added, by vertex index; sized for the largest group seen.
  std::vector<uint8_t> used_;
  std::vector<Facing> facing_;
  std::vector<ClipVertex> clip_;
};

}  // namespace kwm::raster
