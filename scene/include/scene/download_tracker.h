// DownloadTracker: counts a world's downloads and says when the world is ready
// (its important downloads have finished) and complete (all have finished).
//
// Each world has one, and so does each clipart for its sub-world. The objects
// that fetch something by URL (URL images, videos, clipart, streamed
// animations) implement DownloadItem and register with the tracker while their
// record is read. A freshly loaded world is shown when its tracker reports
// importantReady; allComplete follows once the remaining downloads are done.
//
// Lifecycle of one item: register -> start (begin, startAll or
// startUnimportant) -> importantDone -> itemDone. Every item calls both done
// operations when it finishes, failed transfers included, so a world whose
// downloads fail still becomes ready and complete.
//
// Everything here runs on the browser's thread (stream callbacks and the
// loader), which is also the thread the notifications arrive on.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/wide_string.h"

namespace kwm::scene {

class DownloadTracker;
class ObjectRefs;
class PayloadFields;

// Where a tracker sends its two notifications: the loading world (through
// its decoder) or a clipart. A handler may start, finish or release items of
// the same tracker; the tracker touches nothing of its own after sending.
class DownloadListener {
 public:
  virtual void importantReady() = 0;
  virtual void allComplete() = 0;

 protected:
  ~DownloadListener() = default;
};

// What a downloading object offers its tracker. The tracker does not own
// items: the world's lists do. An item that is destroyed while registered
// leaves its tracker's lists in its destructor (its counts stay, so a world
// whose unfinished download was released is never reported complete).
class DownloadItem {
 public:
  DownloadItem(const DownloadItem&) = delete;
  DownloadItem& operator=(const DownloadItem&) = delete;

  // Asks for the URL; the item reports importantDone and itemDone when the
  // transfer ends, successfully or not (possibly before this returns).
  virtual void startDownload() = 0;
  // Drops a transfer in flight and what it collected so far. No report
  // follows.
  virtual void releaseDownload() = 0;
  // Enough has arrived to show the world with it (an image decoded, a
  // streamed animation's preload reached).
  virtual bool ready() const = 0;
  // The content is usable (an image's pixels are valid).
  virtual bool available() const = 0;

  // Important items hold the world back until they are done. The flag is read
  // when the item registers; changing it later does not move the item to the
  // other list.
  bool important() const { return important_; }
  void setImportant(bool important) { important_ = important; }
  const WideString& url() const { return url_; }
  void setUrl(WideString url) { url_ = std::move(url); }
  // The two fields that open every download's record, important then url,
  // walked through v. When both were read and v reads for a decoder whose
  // table has a tracker, the item registers with it. Returns the table when
  // both fields were read (null otherwise, or when v has no table), for the
  // follow-ups a class of its own needs.
  ObjectRefs* visitDownloadFields(PayloadFields& v);

  // The tracker the item reports to; null when it is registered nowhere.
  DownloadTracker* tracker() const { return tracker_; }

 protected:
  DownloadItem() = default;
  virtual ~DownloadItem();

 private:
  friend class DownloadTracker;

  bool important_ = false;
  WideString url_;
  DownloadTracker* tracker_ = nullptr;
  // Set at registration: which list and counts the item belongs to, and which
  // of its two reports the tracker has counted already (each counts once).
  bool countedImportant_ = false;
  bool readinessReported_ = false;
  bool doneReported_ = false;
};

class DownloadTracker {
 public:
  DownloadTracker() = default;
  // Items still registered are unlinked, not released.
  ~DownloadTracker();

  DownloadTracker(const DownloadTracker&) = delete;
  DownloadTracker& operator=(const DownloadTracker&) = delete;

  // Not owned; null sends nothing.
  void setListener(DownloadListener* listener) { listener_ = listener; }
  DownloadListener* listener() const { return listener_; }

  // Appends the item to the important or the unimportant list by its flag and
  // counts it as not finished. An item registered with another tracker leaves
  // that one first; registering it again here changes nothing.
  void registerItem(DownloadItem& item);

  // The item has reached readiness. For an important item the readiness count
  // drops by one; at 0, importantReady is sent, provided the downloads were
  // started (begin or startAll); otherwise begin() sends it. A second report of
  // the same item, or one of an item not registered here, is ignored.
  void importantDone(DownloadItem& item);
  // The item has finished. Its list's count drops by one; when no important
  // and no unimportant item is left unfinished, allComplete is sent (again
  // only once the downloads were started, so that it never comes before
  // importantReady). Ignored like importantDone.
  void itemDone(DownloadItem& item);

  // The world's own stream has been decoded completely. With no important
  // item left for readiness: sends importantReady, then allComplete when no
  // item at all is unfinished. Otherwise starts every important item, the last
  // registered first.
  void begin();
  // For worlds installed at once (the built-in progress world, clipart
  // sub-worlds): starts every important item, then every unimportant one, each
  // list from its last item to its first. The unimportant downloads count as
  // started, so startUnimportant will not start them again.
  void startAll();
  // Only the first call (or none after startAll) does anything: marks the
  // unimportant downloads started and starts them, the last registered first.
  void startUnimportant();

  // The page allows unimportant downloads (KWMPlugin.startUnimportantDownloads):
  // remembered for the world's readiness, and startUnimportant at once.
  void allowUnimportant();
  bool unimportantAllowed() const { return unimportantAllowed_; }

  // Releases every item's transfer, the last registered first; the items stay
  // registered and unfinished, so nothing is reported afterwards.
  void cancelAll();
  // Forgets every item and count, as for a tracker just made; the listener
  // and the page's allowance stay.
  void reset();

  // The counts, for the host's progress display and tests.
  int readinessPending() const { return readinessPending_; }
  int importantUnfinished() const { return importantUnfinished_; }
  int unimportantUnfinished() const { return unimportantUnfinished_; }
  bool unimportantStarted() const { return unimportantStarted_; }
  std::size_t importantItemCount() const { return important_.size(); }
  std::size_t unimportantItemCount() const { return unimportant_.size(); }

 private:
  friend class DownloadItem;

  // Called by an item's destructor.
  void forget(DownloadItem& item);
  // Starts the items of a snapshot of a list from the last to the first,
  // skipping any that left the tracker while earlier ones started.
  void startFromLast(const std::vector<DownloadItem*>& list);
  bool holds(const DownloadItem* item) const;
  void unlinkAll();

  std::vector<DownloadItem*> important_;
  std::vector<DownloadItem*> unimportant_;
  int readinessPending_ = 0;
  int importantUnfinished_ = 0;
  int unimportantUnfinished_ = 0;
  bool unimportantStarted_ = false;
  // begin() or startAll() ran: readiness may be reported from then on.
  bool started_ = false;
  bool unimportantAllowed_ = false;
  DownloadListener* listener_ = nullptr;
};

}  // namespace kwm::scene
