/*
 * Streams screen triangles through a vertex buffer used as a ring, and filters out state changes
 * that repeat the cached value. Both submit overloads end in submitTriangles, which locks,
 * converts, unlocks and draws in batches until no triangle remains. The state cache works
 * separately and trusts its stored values, so readBack has to run when the device's state may have
 * changed without it.
 */
#include "device/vertex_ring.h"

#include <algorithm>

namespace kwm::device {

uint32_t VertexRing::capacityFor(int32_t kilobytes) {
  if (kilobytes <= 0) return 0;
  // Dividing first rounds down to whole triangles, so the capacity is a multiple of three. If a
  // triangle took 100 bytes, 1 kilobyte would give 10 triangles, or 30 vertices.
  return static_cast<uint32_t>(kilobytes) * 1024u / sizeof(raster::ScreenTriangle) * 3u;
}

Result VertexRing::submit(DevicePlatform& platform, std::span<const raster::ScreenTriangle> triangles) {
  return submitTriangles(
      platform, triangles.size(),
      [&](std::size_t t, int k) -> const raster::ScreenVertex& { return triangles[t].v[k]; });
}

Result VertexRing::submit(DevicePlatform& platform, std::span<const raster::ScreenVertex> vertices,
                          std::span<const raster::IndexedTriangle> triangles) {
  // Shared vertices are written out again for each use; every index must lie inside vertices.
  return submitTriangles(
      platform, triangles.size(),
      [&](std::size_t t, int k) -> const raster::ScreenVertex& { return vertices[triangles[t].v[k]]; });
}

template <class VertexOf>
Result VertexRing::submitTriangles(DevicePlatform& platform, std::size_t count, VertexOf vertexOf) {
  // A ring without room for one triangle would never make progress.
  if (capacity_ < 3) return count == 0 ? kOk : kFailed;
  std::size_t next = 0;  // the first triangle not yet converted
  uint32_t remaining = static_cast<uint32_t>(count * 3);
  while (remaining > 0) {
    uint32_t flags = kLockNoSysLock | kLockWriteOnly;
    // With capacity 12 and fill 6, 3 more vertices are appended, but 6 more reach the limit and
    // restart at 0. A submission of 30 goes out as 12, 12 and 6, each after a discard.
    if (fill_ + remaining >= capacity_) {
      fill_ = 0;
      flags |= kLockDiscardContents;
    } else {
      // Promises that vertices of earlier draws stay untouched, which holds because writing starts
      // at fill_.
      flags |= kLockNoOverwrite;
    }
    const uint32_t batch = std::min(remaining, capacity_ - fill_);
    DeviceVertex* out = nullptr;
    if (const Result r = platform.vertexBufferLock(flags, &out); !succeeded(r) || !out)
      return succeeded(r) ? kFailed : r;
    out += fill_;
    for (uint32_t t = 0; t < batch / 3; ++t) {
      for (int k = 0; k < 3; ++k) {
        // Positions come in sixteenths of a pixel, so 24 becomes 1.5; the other values pass
        // through unchanged.
        const raster::ScreenVertex& v = vertexOf(next + t, k);
        *out++ = {static_cast<float>(v.x) * (1.0f / 16.0f),
                  static_cast<float>(v.y) * (1.0f / 16.0f),
                  v.depth,
                  v.rhw,
                  v.diffuse,
                  v.specular,
                  v.u0,
                  v.v0,
                  v.u1,
                  v.v1};
      }
    }
    // The draw reads the buffer, so the lock has to end first.
    platform.vertexBufferUnlock();
    if (const Result r = platform.drawPrimitiveVB(fill_, batch); !succeeded(r)) return r;
    next += batch / 3;
    fill_ += batch;
    remaining -= batch;
  }
  return kOk;
}

Result StateCache::setRenderState(RS state, uint32_t value) {
  uint32_t& cached = render_[static_cast<uint32_t>(state)];
  if (cached == value) return kOk;
  cached = value;
  return platform_ ? platform_->setRenderState(state, value) : kFailed;
}

Result StateCache::setStageState(uint32_t stage, TSS state, uint32_t value) {
  if (stage >= kStageCount) return kFailed;
  uint32_t& cached = stages_[stage][static_cast<uint32_t>(state)];
  if (cached == value) return kOk;
  cached = value;
  return platform_ ? platform_->setTextureStageState(stage, state, value) : kFailed;
}

void StateCache::readBack() {
  if (!platform_) return;
  static constexpr RS kRenderStates[] = {
      RS::alphaFunc,    RS::alphaRef,       RS::alphaTestEnable, RS::alphaBlendEnable,   RS::srcBlend,
      RS::destBlend,    RS::ambient,        RS::lighting,        RS::fogColor,           RS::fogEnable,
      RS::fogEnd,       RS::fogStart,       RS::fogVertexMode,   RS::antialias,          RS::clipping,
      RS::cullMode,     RS::colorVertex,    RS::ditherEnable,    RS::localViewer,        RS::normalizeNormals,
      RS::shadeMode,    RS::specularEnable, RS::textureFactor,   RS::texturePerspective, RS::zEnable,
      RS::zWriteEnable,
  };
  static constexpr TSS kStageStates[] = {
      TSS::colorOp,   TSS::colorArg1, TSS::colorArg2, TSS::alphaOp,       TSS::alphaArg1,      TSS::alphaArg2,
      TSS::minFilter, TSS::magFilter, TSS::mipFilter, TSS::texCoordIndex, TSS::transformFlags, TSS::address,
  };
  for (RS s : kRenderStates) {
    uint32_t v = 0;
    // A failed read keeps the old cached value. Skipping readBack after createDevice could leave
    // lighting cached as 0 while the device holds 1, and a request for 0 would then be dropped.
    if (succeeded(platform_->getRenderState(s, &v))) render_[static_cast<uint32_t>(s)] = v;
  }
  for (uint32_t stage = 0; stage < kStageCount; ++stage) {
    for (TSS s : kStageStates) {
      uint32_t v = 0;
      if (succeeded(platform_->getTextureStageState(stage, s, &v)))
        stages_[stage][static_cast<uint32_t>(s)] = v;
    }
  }
}

}  // namespace kwm::device
