/*
 * Sorts a frame's items into opaque, transparent and overlay lists, keeps the depth range of the
 * first two, and plays them back in drawing order. The lists hold bare pointers, so the items must
 * stay in place until clear.
 */
#include "renderer/draw_queue.h"

#include <algorithm>

namespace kwm::renderer {

void DrawQueue::add(DrawItem* item) {
  if (item->has(kItemOverlay)) {
    overlay_.push_back(item);
    return;
  }
  (item->has(kItemOpaque) ? opaque_ : transparent_).push_back(item);
  nearest_ = std::min(nearest_, static_cast<float>(item->nearest));
  farthest_ = std::max(farthest_, static_cast<float>(item->farthest));
}

void DrawQueue::clear() {
  opaque_.clear();
  transparent_.clear();
  overlay_.clear();
  nearest_ = std::numeric_limits<float>::max();
  farthest_ = -std::numeric_limits<float>::max();
}

void DrawQueue::drawInOrder(const std::function<void(const DrawItem&, DrawPhase)>& draw) {
  const auto byKey = [](const DrawItem* a, const DrawItem* b) { return a->key < b->key; };
  if (size() > 1) {
    std::stable_sort(opaque_.begin(), opaque_.end(), byKey);
    std::stable_sort(transparent_.begin(), transparent_.end(), byKey);
  }
  for (const DrawItem* item : opaque_) draw(*item, DrawPhase::opaque);
  // Opaque items went smallest key first; these go largest first, so keys 2, 5, 9 are drawn 9, 5,
  // 2. Items flagged kItemFirstTransparent precede the others whatever their key.
  for (bool planes : {true, false}) {
    for (auto it = transparent_.rbegin(); it != transparent_.rend(); ++it) {
      if ((*it)->has(kItemFirstTransparent) == planes) draw(**it, DrawPhase::transparent);
    }
  }
  for (const DrawItem* item : overlay_) draw(*item, DrawPhase::overlay);
}

DrawItem* ItemPool::acquire() {
  // The vector holds pointers, so its growth does not move items already handed out.
  if (used_ == items_.size()) items_.push_back(std::make_unique<DrawItem>());
  DrawItem* item = items_[used_++].get();
  *item = DrawItem{};
  return item;
}

}  // namespace kwm::renderer
