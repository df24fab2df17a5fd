// The single-node passes of the geometry pipeline (labels): screen geometry
// made from one projected point, with no clipping of its own. The picture may
// reach beyond the screen (the rasteriser keeps to the frame buffer) and the
// line is cut to the screen rectangle by the edge-line code.
#include <algorithm>
#include <cmath>

#include "raster/geometry_pipeline.h"

namespace kwm::raster {
namespace {

bool inFixedRange(float v) {
  constexpr float kLimit = static_cast<float>(kMaxScreenWord);
  return v > -kLimit && v < kLimit;
}

int32_t nearest(float v) { return static_cast<int32_t>(std::floor(v + 0.5f)); }

uint32_t byteOf(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

// Whole pixels of `units` screen units, back in screen units.
float snapped(float units, float scale) { return std::floor(units / scale + 0.5f) * scale; }

}  // namespace

bool GeometryPipeline::addSingle(const SingleInput& in, int pass, TriangleRun* run) {
  *run = {};
  const float s = k_.screenScale;
  // A camera-space point on the screen, in screen units; false behind the eye.
  auto project = [&](Vec3 p, float* x, float* y) {
    const float w = -p.z;
    if (!(w > 0.0f) || !std::isfinite(w)) return false;
    *x = k_.centerX + p.x * camera_.projX / w * k_.centerX;
    *y = k_.centerY - p.y * camera_.projY / w * k_.centerY;
    return inFixedRange(*x) && inFixedRange(*y);
  };

  float ax = 0.0f, ay = 0.0f;
  if (!project(in.anchor, &ax, &ay)) return false;
  ax += in.offsetX * s;
  ay += in.offsetY * s;
  const int32_t alignment = in.alignment >= 0 && in.alignment <= 8 ? in.alignment : 0;
  const float w = snapped(in.width * s, s);
  const float h = snapped(in.height * s, s);
  if (!(w > 0.0f) || !(h > 0.0f)) return false;
  // Whole pixels, so that a picture at its own size lands texel for pixel.
  const float left = snapped(ax - static_cast<float>(alignment % 3) * w * 0.5f, s);
  const float top = snapped(ay - static_cast<float>(alignment / 3) * h * 0.5f, s);
  const float right = left + w, bottom = top + h;
  for (float v : {left, top, right, bottom})
    if (!inFixedRange(v)) return false;

  if (pass == 0) {
    const uint32_t color = (byteOf(in.visibility * 255.0f) << 24) | (in.textured ? 0x808080u : 0xFFFFFFu);
    const float corners[4][4] = {
        {left, top, 0, 1}, {left, bottom, 0, 0}, {right, top, 1, 1}, {right, bottom, 1, 0}};
    ScreenVertex v[4];
    for (int i = 0; i < 4; ++i) {
      v[i].x = nearest(corners[i][0]);
      v[i].y = nearest(corners[i][1]);
      // Overlays are drawn without depth: the front plane will do.
      v[i].depth = 0.0f;
      v[i].rhw = 1.0f;
      v[i].diffuse = color;
      v[i].specular = kPlainSpecular;
      v[i].u0 = v[i].u1 = corners[i][2];
      v[i].v0 = v[i].v1 = corners[i][3];
    }
    run->first = static_cast<uint32_t>(triangles_.size());
    const uint32_t base = appendVertices(v, 4);
    appendTriangle(base, base + 1, base + 2);
    appendTriangle(base + 2, base + 1, base + 3);
    run->count = 2;
    run->nearest = run->farthest = -static_cast<double>(in.anchor.z);
    return true;
  }
  if (pass != 1 || in.lineWidth <= 0) return false;

  float tx = 0.0f, ty = 0.0f;
  if (in.lineMode == 1) {
    if (!project(in.target, &tx, &ty)) return false;
    tx += in.targetOffsetX * s;
    ty += in.targetOffsetY * s;
  } else if (in.lineMode == 2) {
    tx = in.targetOffsetX * s;
    ty = in.targetOffsetY * s;
  } else {
    return false;
  }
  if (!inFixedRange(tx) || !inFixedRange(ty)) return false;

  float sx = ax, sy = ay;
  const float cx = left + w * 0.5f, cy = top + h * 0.5f;
  if (in.attachMode == 1) {
    sx = cx;
    sy = cy;
  } else if (in.attachMode == 2) {
    // Where the way from the centre to the target leaves the picture.
    const float dx = tx - cx, dy = ty - cy;
    const float fx = dx != 0.0f ? w * 0.5f / std::fabs(dx) : INFINITY;
    const float fy = dy != 0.0f ? h * 0.5f / std::fabs(dy) : INFINITY;
    const float f = std::min(fx, fy);
    if (!(f < 1.0f)) return false;
    sx = cx + dx * f;
    sy = cy + dy * f;
  }

  const uint32_t alpha = byteOf(in.lineColor.a * in.visibility * 255.0f) << 24;
  ScreenVertex p, q;
  p.x = nearest(sx);
  p.y = nearest(sy);
  q.x = nearest(tx);
  q.y = nearest(ty);
  p.diffuse = q.diffuse = alpha;
  p.specular = q.specular = kPlainSpecular;
  const auto width = static_cast<uint32_t>(std::min(in.lineWidth, kMaxSingleLineWidth));
  return addEdgeLine(p, q, in.lineColor.rgb(), width, 0.0f, run);
}

}  // namespace kwm::raster
