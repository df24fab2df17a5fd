// VertexRing: the dynamic vertex buffer through which the software geometry
// pipeline's screen triangles reach the device.
//
// Triangles are appended behind the last ones with no-overwrite locks, so the
// device never waits for vertices it is still drawing; only a batch that
// reaches the end (exactly filling it counts) starts again at the front with a
// discarding lock.
#pragma once

#include <cstdint>
#include <span>

#include "device/device_platform.h"
#include "raster/screen_triangle.h"

namespace kwm::device {

class VertexRing {
 public:
  // Whole triangles of the pipeline's 192 bytes that fit in `kilobytes`,
  // as vertices: 1023 for 64 KB.
  static uint32_t capacityFor(int32_t kilobytes);

  void reset(uint32_t capacity) {
    capacity_ = capacity;
    fill_ = 0;
  }
  uint32_t capacity() const { return capacity_; }
  uint32_t fill() const { return fill_; }

  // Converts and draws the triangles as triangle lists; stops at the first
  // failure of the platform and answers it.
  Result submit(DevicePlatform& platform, std::span<const raster::ScreenTriangle> triangles);
  // The same for triangles in the pipeline's stored form, indexing `vertices`.
  Result submit(DevicePlatform& platform, std::span<const raster::ScreenVertex> vertices,
                std::span<const raster::IndexedTriangle> triangles);

 private:
  // vertexOf(t, k): corner k of triangle t.
  template <class VertexOf>
  Result submitTriangles(DevicePlatform& platform, std::size_t count, VertexOf vertexOf);

  uint32_t capacity_ = 0;
  uint32_t fill_ = 0;
};

// The last value given to the device per render state and per texture stage
// state: the device is called only for a value that differs.
class StateCache {
 public:
  explicit StateCache(DevicePlatform* platform = nullptr) : platform_(platform) {}
  void bind(DevicePlatform* platform) { platform_ = platform; }

  Result setRenderState(RS state, uint32_t value);
  Result setStageState(uint32_t stage, TSS state, uint32_t value);
  uint32_t renderState(RS state) const { return render_[static_cast<uint32_t>(state)]; }
  uint32_t stageState(uint32_t stage, TSS state) const {
    return stages_[stage][static_cast<uint32_t>(state)];
  }
  // Reads the cached states back from the device so that the cache matches
  // it after a device was made.
  void readBack();

 private:
  DevicePlatform* platform_;
  uint32_t render_[kRenderStateCount] = {};
  uint32_t stages_[kStageCount][kStageStateCount] = {};
};

}  // namespace kwm::device
