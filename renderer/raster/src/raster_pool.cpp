/*
 * Draws indexed triangles either at once on the owner's state or, with more than one thread, by
 * recording steps that are replayed over horizontal bands of the picture. begin() fixes the arrays
 * and the thread count, draw() and clearDepth() record, and finish() cuts the bands, wakes the
 * workers and waits for them. The calling thread takes bands too, and the mutex guards the band
 * counter, the busy count and the generation that announces a new job.
 */
#include "raster/raster_pool.h"

#include <algorithm>

namespace kwm::raster {

namespace {

// Bands per drawing thread: enough that a thread whose bands hold little of
// the picture takes more of them, few enough that a triangle seldom needs
// setting up in more than one.
constexpr int kBandsPerThread = 3;
// Rows of the smallest band.
constexpr int kMinBandRows = 2;

}  // namespace

RasterPool::RasterPool(RasterState& state) : owner_(state) {}

RasterPool::~RasterPool() { startWorkers(0); }

void RasterPool::setThreads(int threads) { asked_ = std::clamp(threads, 0, kMaxThreads); }

// hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into one
// thread.
int RasterPool::threads() const {
  if (asked_ > 0) return asked_;
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, kMaxThreads);
}

void RasterPool::begin(std::span<const ScreenVertex> vertices, std::span<const IndexedTriangle> triangles) {
  vertices_ = vertices;
  triangles_ = triangles;
  steps_.clear();
  settings_.clear();
  active_ = threads();
}

void RasterPool::draw(uint32_t first, uint32_t count) {
  // Widened to size_t so that first + count cannot wrap in 32 bits before it is cut to the array's
  // size.
  const size_t end = std::min<size_t>(size_t{first} + count, triangles_.size());
  if (first >= end) return;
  if (active_ <= 1) {
    const ScreenVertex* v = vertices_.data();
    for (size_t i = first; i < end; ++i) {
      const IndexedTriangle& t = triangles_[i];
      owner_.drawTriangle(v[t.v[0]], v[t.v[1]], v[t.v[2]]);
    }
    return;
  }
  // The owner's settings may change before finish() replays the step, so each recorded draw keeps
  // its own copy.
  settings_.push_back(owner_.settings());
  steps_.push_back(
      {false, first, static_cast<uint32_t>(end - first), static_cast<uint32_t>(settings_.size() - 1)});
}

void RasterPool::clearDepth() {
  if (active_ <= 1) {
    owner_.clearDepth();
    return;
  }
  steps_.push_back({true, 0, 0, 0});
}

void RasterPool::drawBand(RasterState& state, int band) {
  const int32_t first = band * bandRows_;
  const int32_t last = std::min(first + bandRows_ - 1, owner_.height() - 1);
  state.setRows(first, last);
  // The centres of the band's rows in screen words; a triangle whose rows of
  // words miss them has no pixel in the band.
  const int64_t top = int64_t{16} * first + 8;
  const int64_t bottom = int64_t{16} * last + 8;
  const ScreenVertex* v = vertices_.data();
  const IndexedTriangle* triangles = triangles_.data();
  // Every band replays all steps in recorded order, so a depth clear stays between the same draws;
  // setRows() limits it to this band's rows.
  for (const Step& step : steps_) {
    if (step.clearDepth) {
      state.clearDepth();
      continue;
    }
    state.apply(settings_[step.settings]);
    const IndexedTriangle* t = triangles + step.first;
    const IndexedTriangle* end = t + step.count;
    for (; t != end; ++t) {
      // For rows 4 to 5, top is 72 and bottom 88: a triangle with maxY 71 is skipped, one with
      // maxY 72 is drawn.
      if (t->maxY < top || t->minY > bottom) continue;
      state.drawTriangle(v[t->v[0]], v[t->v[1]], v[t->v[2]]);
    }
  }
}

void RasterPool::claimBands(int worker) {
  RasterState& state = *states_[static_cast<size_t>(worker)];
  for (;;) {
    int band;
    {
      std::lock_guard lock(mutex_);
      band = nextBand_++;
    }
    if (band >= bandCount_) return;
    drawBand(state, band);
  }
}

void RasterPool::workerLoop(int index) {
  uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    lock.unlock();
    claimBands(index);
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

void RasterPool::startWorkers(int count) {
  if (static_cast<int>(workers_.size()) == count) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  stopping_ = false;
  // New workers start with seen at 0; a leftover generation would wake them without a job and
  // upset busy_.
  generation_ = 0;
  for (int i = 1; i <= count; ++i) workers_.emplace_back([this, i] { workerLoop(i); });
}

void RasterPool::finish() {
  const bool parallel = active_ > 1 && !steps_.empty() && owner_.height() > 0;
  if (parallel) {
    const int32_t rows = owner_.height();
    const int bands = std::clamp(rows / kMinBandRows, 1, active_ * kBandsPerThread);
    // Rounding up can leave fewer bands than asked: 25 rows on 4 threads ask for 12, get 3 rows
    // each and make 9, the last with one row.
    bandRows_ = (rows + bands - 1) / bands;
    bandCount_ = (rows + bandRows_ - 1) / bandRows_;
    // One less, because the caller works as index 0.
    startWorkers(std::min(active_, bandCount_) - 1);
    while (states_.size() < workers_.size() + 1) states_.push_back(std::make_unique<RasterState>());
    for (const auto& s : states_) {
      s->bindShared(owner_);
      s->setRendererBits(owner_.rendererBits());
    }
    {
      std::lock_guard lock(mutex_);
      nextBand_ = 0;
      busy_ = static_cast<int>(workers_.size());
      ++generation_;
    }
    wake_.notify_all();
    claimBands(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
  }
  steps_.clear();
  settings_.clear();
}

}  // namespace kwm::raster
