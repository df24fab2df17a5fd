// FrameStatistics: frame counts, polygon counts and rates of a renderer.
//
// Times are seconds of the world's clock. The last eight frames form a
// sliding window (a ring indexed by frame count modulo 8) from which the
// average rate and the processor utilisation are taken; the presentation time
// of a frame is added to the frame it showed, so a frame's duration covers
// both its traversal and its paint.
//
// The frame thread writes and script calls on the browser's thread read
// without a lock; every field is a single 32-bit value, kept atomic (relaxed)
// so that such a read is well defined and sees some recent value.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace kwm::scene {
class World;
}

namespace kwm::renderer {

class FrameStatistics {
 public:
  static constexpr int kWindow = 8;

  FrameStatistics() = default;
  FrameStatistics(const FrameStatistics&) = delete;
  FrameStatistics& operator=(const FrameStatistics&) = delete;

  // Stores the clock's source and resets every value to 0.
  void attachWorld(scene::World* world);
  scene::World* world() const { return world_; }

  // Frames finished since the world was attached.
  int32_t frameCount() const { return frameCount_.load(std::memory_order_relaxed); }
  // Polygons of every visible material group in the last finished frame.
  int32_t totalPolygons() const { return totalPolygons_.load(std::memory_order_relaxed); }
  // Polygons that reached the draw queues in the last finished frame.
  int32_t drawnPolygons() const { return drawnPolygons_.load(std::memory_order_relaxed); }
  // Busy time over the window's span; 1 when the window spans no time.
  float processorUtilization() const;
  // 1 / the time between the last two frame starts.
  float frameRate() const { return frameRate_.load(std::memory_order_relaxed); }
  // min(frame count, 8) frames over the time since the window's oldest start;
  // 0 when that span is not positive.
  float averageFrameRate() const;

  // The frame thread's side.
  void beginFrame();
  void endFrame();
  // The presentation time of the last finished frame.
  void addTime(float seconds);
  void addTotal(int32_t polygons) { totalSoFar_ += polygons; }
  void addDrawn(int32_t polygons) { drawnSoFar_ += polygons; }
  int32_t totalSoFar() const { return totalSoFar_; }
  int32_t drawnSoFar() const { return drawnSoFar_; }

  // The world clock, or 0 without a world.
  float now() const;

 private:
  struct Slot {
    float start = 0.0f;
    float duration = 0.0f;
  };

  std::atomic<int32_t> frameCount_{0};
  std::atomic<int32_t> totalPolygons_{0};
  int32_t totalSoFar_ = 0;
  std::atomic<int32_t> drawnPolygons_{0};
  int32_t drawnSoFar_ = 0;
  std::atomic<float> windowStart_{0.0f};
  std::atomic<float> busyTime_{0.0f};
  float lastStart_ = 0.0f;
  std::atomic<float> frameRate_{0.0f};
  std::array<Slot, kWindow> ring_{};
  scene::World* world_ = nullptr;
};

}  // namespace kwm::renderer
