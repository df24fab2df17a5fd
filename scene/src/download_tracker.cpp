/*
 * Starts registered downloads and tells a listener when the important ones are ready and when
 * everything has finished. Items join while their payload fields are visited; begin() or
 * startAll() starts them, and they report back through importantDone() and itemDone(). Item and
 * tracker point at each other, and whichever is destroyed first clears the other's side.
 */
#include "scene/download_tracker.h"

#include <algorithm>

#include "scene/payload_fields.h"
#include "scene/world_object.h"

namespace kwm::scene {

ObjectRefs* DownloadItem::visitDownloadFields(PayloadFields& v) {
  // Each member changes only when its own read succeeds, so a failed url can still leave a newly
  // read importance behind.
  bool important = important_;
  const bool gotImportant = v.boolean("important", important);
  if (gotImportant) important_ = important;
  WideString url = url_;
  const bool gotUrl = v.str("url", url);
  if (gotUrl) url_ = std::move(url);
  // Only a download whose fields were both read is registered.
  if (!gotImportant || !gotUrl) return nullptr;
  ObjectRefs* refs = v.table();
  if (refs)
    if (DownloadTracker* tracker = refs->downloadTracker()) tracker->registerItem(*this);
  return refs;
}

DownloadItem::~DownloadItem() {
  if (tracker_) tracker_->forget(*this);
}

DownloadTracker::~DownloadTracker() { unlinkAll(); }

void DownloadTracker::registerItem(DownloadItem& item) {
  if (item.tracker_ == this) return;
  if (item.tracker_) item.tracker_->forget(item);
  item.tracker_ = this;
  // Importance is frozen here for counting: a later change to important_ must not make a report
  // lower the wrong counter or forget() search the wrong list.
  item.countedImportant_ = item.important_;
  item.readinessReported_ = false;
  item.doneReported_ = false;
  if (item.countedImportant_) {
    important_.push_back(&item);
    ++readinessPending_;
    ++importantUnfinished_;
  } else {
    unimportant_.push_back(&item);
    ++unimportantUnfinished_;
  }
}

void DownloadTracker::importantDone(DownloadItem& item) {
  if (item.tracker_ != this || item.readinessReported_) return;
  item.readinessReported_ = true;
  if (!item.countedImportant_) return;
  // The decrement comes first in the condition so that reports arriving before the start still
  // count; begin() then finds zero and notifies.
  if (--readinessPending_ == 0 && started_ && listener_) listener_->importantReady();
}

// With two important items and one unimportant, the third report brings both counters to zero and
// fires allComplete(). A repeated report returns early, so no counter drops twice.
void DownloadTracker::itemDone(DownloadItem& item) {
  if (item.tracker_ != this || item.doneReported_) return;
  item.doneReported_ = true;
  if (item.countedImportant_)
    --importantUnfinished_;
  else
    --unimportantUnfinished_;
  // Before the start, begin() reports completion right after readiness.
  if (importantUnfinished_ == 0 && unimportantUnfinished_ == 0 && started_ && listener_)
    listener_->allComplete();
}

void DownloadTracker::begin() {
  started_ = true;
  if (readinessPending_ == 0) {
    // Decided before the first notification, whose handler may start (and
    // finish) unimportant items, which then report completion themselves.
    const bool nothingUnfinished = importantUnfinished_ == 0 && unimportantUnfinished_ == 0;
    // Held in a local so that no member is read after importantReady() returns.
    DownloadListener* listener = listener_;
    if (!listener) return;
    listener->importantReady();
    if (nothingUnfinished) listener->allComplete();
    return;
  }
  startFromLast(important_);
}

void DownloadTracker::startAll() {
  started_ = true;
  unimportantStarted_ = true;
  startFromLast(important_);
  startFromLast(unimportant_);
}

void DownloadTracker::startUnimportant() {
  if (unimportantStarted_) return;
  unimportantStarted_ = true;
  startFromLast(unimportant_);
}

void DownloadTracker::allowUnimportant() {
  unimportantAllowed_ = true;
  startUnimportant();
}

void DownloadTracker::cancelAll() {
  // Copies, since releaseDownload() may change the lists while they are walked.
  const std::vector<DownloadItem*> important = important_;
  const std::vector<DownloadItem*> unimportant = unimportant_;
  for (auto list : {&important, &unimportant})
    for (size_t i = list->size(); i-- > 0;)
      if (holds((*list)[i])) (*list)[i]->releaseDownload();
}

void DownloadTracker::reset() {
  // Items are only unlinked, not cancelled, and listener_ stays set, so Clipart can register
  // itself once and reset before each load.
  unlinkAll();
  readinessPending_ = importantUnfinished_ = unimportantUnfinished_ = 0;
  unimportantStarted_ = false;
  started_ = false;
}

void DownloadTracker::forget(DownloadItem& item) {
  auto& list = item.countedImportant_ ? important_ : unimportant_;
  list.erase(std::remove(list.begin(), list.end(), &item), list.end());
  item.tracker_ = nullptr;
}

void DownloadTracker::startFromLast(const std::vector<DownloadItem*>& list) {
  // A copy: a start may finish its item at once, and the notification that
  // follows may register, release or restart items.
  const std::vector<DownloadItem*> snapshot = list;
  for (size_t i = snapshot.size(); i-- > 0;)
    if (holds(snapshot[i])) snapshot[i]->startDownload();
}

bool DownloadTracker::holds(const DownloadItem* item) const {
  // Compares addresses without dereferencing, so a caller can ask about an item destroyed since
  // its snapshot was taken.
  return std::find(important_.begin(), important_.end(), item) != important_.end() ||
         std::find(unimportant_.begin(), unimportant_.end(), item) != unimportant_.end();
}

void DownloadTracker::unlinkAll() {
  for (DownloadItem* item : important_) item->tracker_ = nullptr;
  for (DownloadItem* item : unimportant_) item->tracker_ = nullptr;
  important_.clear();
  unimportant_.clear();
}

}  // namespace kwm::scene
