/*
 * Measures frame rate, busy time and polygon counts over a ring of the last kWindow frames.
 * beginFrame stamps a slot, and endFrame fills in its duration, moves the window on and publishes
 * the counts gathered in between.
 */
#include "renderer/frame_statistics.h"

#include <algorithm>

#include "scene/world.h"

namespace kwm::renderer {

namespace {
constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

int slotOf(int32_t frame) {
  // The unsigned cast keeps the index in range for frame -1, which addTime asks for before the
  // first frame.
  return static_cast<int>(static_cast<uint32_t>(frame) % FrameStatistics::kWindow);
}
}  // namespace

void FrameStatistics::attachWorld(scene::World* world) {
  world_ = world;
  frameCount_.store(0, kRelaxed);
  totalPolygons_.store(0, kRelaxed);
  drawnPolygons_.store(0, kRelaxed);
  totalSoFar_ = drawnSoFar_ = 0;
  windowStart_.store(0.0f, kRelaxed);
  busyTime_.store(0.0f, kRelaxed);
  lastStart_ = 0.0f;
  frameRate_.store(0.0f, kRelaxed);
  ring_ = {};
}

float FrameStatistics::now() const { return world_ ? world_->time() : 0.0f; }

void FrameStatistics::beginFrame() {
  const float t = now();
  // If the clock has not moved the old rate stays, which avoids a division by zero.
  if (t > lastStart_) frameRate_.store(1.0f / (t - lastStart_), kRelaxed);
  lastStart_ = t;
  ring_[slotOf(frameCount_.load(kRelaxed))].start = t;
  totalSoFar_ = drawnSoFar_ = 0;
}

void FrameStatistics::endFrame() {
  const int32_t count = frameCount_.load(kRelaxed);
  Slot& slot = ring_[slotOf(count)];
  const float d = now() - slot.start;
  // The slot still holds the duration from kWindow frames ago, so taking that off keeps a running
  // sum. Replacing 0.02 by 0.03 adds 0.01.
  busyTime_.store(busyTime_.load(kRelaxed) + d - slot.duration, kRelaxed);
  slot.duration = d;
  frameCount_.store(count + 1, kRelaxed);
  // The next slot to be overwritten is the oldest, so its start opens the window; until the ring
  // has filled it is 0.
  windowStart_.store(ring_[slotOf(count + 1)].start, kRelaxed);
  totalPolygons_.store(totalSoFar_, kRelaxed);
  drawnPolygons_.store(drawnSoFar_, kRelaxed);
}

void FrameStatistics::addTime(float seconds) {
  // Before the first frame the slot written is the last of the ring, whose
  // start is still 0: the time counts as busy, like any other.
  ring_[slotOf(frameCount_.load(kRelaxed) - 1)].duration += seconds;
  busyTime_.store(busyTime_.load(kRelaxed) + seconds, kRelaxed);
}

float FrameStatistics::processorUtilization() const {
  const float t = now();
  const float start = windowStart_.load(kRelaxed);
  return t > start ? busyTime_.load(kRelaxed) / (t - start) : 1.0f;
}

float FrameStatistics::averageFrameRate() const {
  const float t = now();
  const float start = windowStart_.load(kRelaxed);
  // Before the ring has filled, only the frames really drawn are counted.
  const int32_t frames = std::min(frameCount_.load(kRelaxed), kWindow);
  return t > start ? static_cast<float>(frames) / (t - start) : 0.0f;
}

}  // namespace kwm::renderer
