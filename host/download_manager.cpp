/*
 * Tracks the running downloads in a list guarded by one mutex. A start builds the chain from
 * downloader through sink to client, records it and only then asks the browser for the URL. Ending
 * a download takes its entry out of the list first and then cuts the chain; the cancelling calls
 * go on to stop the downloader. Both ways of removal go through the same helpers, which expect the
 * caller to hold the mutex.
 */
#include "download_manager.h"

#include <utility>

#include "loop/locks.h"
#include "platform/sync.h"
#include "url_util.h"

namespace kwm::host {
namespace {

using Lock = loop::ScopedMutexLock;

// Cuts the chain on both sides of the sink, so that neither half can reach the other's neighbour.
// It cancels nothing.
void release(const std::shared_ptr<Downloader>& downloader, const std::shared_ptr<DownloadSink>& sink) {
  if (downloader) downloader->detach();
  if (sink) sink->setNext(nullptr);
}

}  // namespace

DownloadManager::DownloadManager() : mutex_(plat::CreateMutexA(nullptr, plat::FALSE, nullptr)) {}

DownloadManager::~DownloadManager() {
  std::vector<Entry> entries;
  {
    Lock lock(mutex_);
    entries.swap(entries_);
  }
  for (Entry& entry : entries) release(entry.downloader, entry.sink);
  // Closed only after the scope above has ended, since the lock must give the mutex back while its
  // handle is still valid.
  plat::CloseHandle(mutex_);
}

void DownloadManager::setDownloaderFactory(DownloaderFactory* factory) {
  Lock lock(mutex_);
  factory_ = factory;
}

bool DownloadManager::startDownload(const WideString& url, scene::DownloadClient& client, int32_t kind,
                                    const WideString& base, const void* group) {
  Lock lock(mutex_);
  std::shared_ptr<DownloadSink> sink = DownloadSink::make(kind);
  std::shared_ptr<Downloader> downloader = factory_ ? factory_->makeDownloader() : nullptr;
  if (!sink || !downloader) return false;
  downloader->setNext(sink);
  sink->setNext(&client);
  if (find(&client) != entries_.size()) {
    // One client has at most one download; the running one stays.
    release(downloader, sink);
    return false;
  }
  // Recorded before the start, so that a client called back from inside start() already finds its
  // download here.
  entries_.push_back(Entry{&client, downloader, sink, group});
  if (downloader->start(resolveUrl(url, base))) return true;
  // The entry is looked up again: a browser may have called back meanwhile.
  for (std::size_t i = entries_.size(); i-- > 0;) {
    // Matched by downloader, not by client: a callback may have dropped this entry and begun
    // another download for the same client, and that one must stay.
    if (entries_[i].downloader == downloader) {
      take(i);
      break;
    }
  }
  release(downloader, sink);
  return false;
}

void DownloadManager::cancelDownload(scene::DownloadClient& client) {
  Lock lock(mutex_);
  const std::size_t i = find(&client);
  if (i == entries_.size()) return;
  std::vector<Entry> taken;
  taken.push_back(take(i));
  stop(taken);
}

void DownloadManager::forgetDownload(scene::DownloadClient& client) {
  Lock lock(mutex_);
  const std::size_t i = find(&client);
  if (i == entries_.size()) return;
  Entry entry = take(i);
  release(entry.downloader, entry.sink);
}

void DownloadManager::cancelAllDownloads() {
  Lock lock(mutex_);
  std::vector<Entry> taken;
  taken.swap(entries_);
  stop(taken);
}

void DownloadManager::cancelDownloadsOf(const void* group) {
  Lock lock(mutex_);
  std::vector<Entry> taken;
  // Kept in list order, so that stop() cancels the last entry first.
  std::vector<Entry> kept;
  // With entries A and C of the group and B of another, taken becomes A, C and kept becomes B; C
  // is then cancelled before A.
  for (Entry& entry : entries_) (entry.group == group ? taken : kept).push_back(std::move(entry));
  entries_ = std::move(kept);
  stop(taken);
}

std::size_t DownloadManager::downloadCount() const {
  Lock lock(mutex_);
  return entries_.size();
}

bool DownloadManager::hasDownload(const scene::DownloadClient& client) const {
  Lock lock(mutex_);
  return find(&client) != entries_.size();
}

std::size_t DownloadManager::find(const scene::DownloadClient* client) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].client == client) return i;
  }
  return entries_.size();
}

DownloadManager::Entry DownloadManager::take(std::size_t i) {
  Entry entry = std::move(entries_[i]);
  // The test avoids moving the last entry onto itself. Taking index 0 of A, B, C leaves C, B, so
  // list order is not always start order.
  if (i + 1 != entries_.size()) entries_[i] = std::move(entries_.back());
  entries_.pop_back();
  return entry;
}

void DownloadManager::stop(std::vector<Entry>& entries) {
  // Detached first: a browser may end the stream inside the cancel, and the
  // client (which may be cancelling from its destructor) must not hear of it.
  for (Entry& entry : entries) release(entry.downloader, entry.sink);
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (entries[i].downloader) entries[i].downloader->cancel();
  }
}

}  // namespace kwm::host
