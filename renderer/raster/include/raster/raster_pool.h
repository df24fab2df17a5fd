// RasterPool: a frame's triangles drawn on several threads.
//
// The frame buffer is cut into bands of whole rows. Each band is drawn by one
// thread with a raster state of its own that shares the owner's buffers, and
// goes through every draw of the frame in the order the draws were made, so
// that every pixel sees the same triangles in the same order as when the frame
// is drawn on one thread, and gets the same value: a triangle's pixels in a
// row do not depend on which other rows are drawn (its set-up and every row's
// span are computed from its vertices alone).
//
// Use, on the thread that owns the raster state:
//
//   pool.begin(vertices, triangles);   // the frame's arrays, kept until finish
//   state.setItem(...); state.setTexture(...); ...
//   pool.draw(first, count);           // with the state's settings as they are now
//   pool.clearDepth();
//   pool.finish();                     // returns when every band is drawn
//
// With one thread (setThreads(1)) each call draws at once on the calling
// thread, exactly as the state does by itself. With more, the calls are
// recorded and finish hands the bands to the workers, the calling thread
// taking its share. Workers sleep on a condition variable between frames: an
// idle pool costs no processor time and no wake-ups.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "raster/raster_state.h"
#include "raster/screen_triangle.h"

namespace kwm::raster {

class RasterPool {
 public:
  // More threads than this are not started, whatever is asked.
  static constexpr int kMaxThreads = 64;

  explicit RasterPool(RasterState& state);
  ~RasterPool();
  RasterPool(const RasterPool&) = delete;
  RasterPool& operator=(const RasterPool&) = delete;

  // Threads that draw a frame, the calling one included: 0 (the default) one
  // per processor the machine offers, 1 every draw at once on the calling
  // thread; at most kMaxThreads. Takes effect at the next begin.
  void setThreads(int threads);
  int threadsAsked() const { return asked_; }
  // What the setting comes to on this machine.
  int threads() const;
  // The worker threads running now (started at the first frame drawn on more
  // than one thread, stopped when the pool goes).
  int workersStarted() const { return static_cast<int>(workers_.size()); }

  void begin(std::span<const ScreenVertex> vertices, std::span<const IndexedTriangle> triangles);
  // Triangles first .. first + count - 1 of the frame's array, clamped to it.
  void draw(uint32_t first, uint32_t count);
  void clearDepth();
  void finish();

 private:
  struct Step {
    bool clearDepth = false;
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t settings = 0;  // index into settings_
  };
  void drawBand(RasterState& state, int band);
  void workerLoop(int index);
  void startWorkers(int count);
  // Runs bands on the calling thread (worker 0) until none is left.
  void claimBands(int worker);

  RasterState& owner_;
  int asked_ = 0;
  int active_ = 1;  // threads for the frame being recorded
  std::span<const ScreenVertex> vertices_;
  std::span<const IndexedTriangle> triangles_;
  std::vector<Step> steps_;
  std::vector<RasterSettings> settings_;
  int bandRows_ = 0;
  int bandCount_ = 0;

  // The workers' states (index 0 the calling thread's); each band is drawn
  // by whichever thread claims it.
  std::vector<std::unique_ptr<RasterState>> states_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  uint64_t generation_ = 0;  // one per frame handed out
  int busy_ = 0;             // workers not yet done with the current frame
  int nextBand_ = 0;         // guarded by mutex_
  bool stopping_ = false;
};

}  // namespace kwm::raster
