// DownloadManager: the requested downloads of one plug-in instance, one per
// download client.
//
// Each entry joins a client, the downloader that talks to the browser and the
// sink between them (download_sink.h): downloader -> sink -> client. The
// manager makes the sinks itself and the downloaders through the factory the
// instance registers. Entries carry a group, the world whose content asked, so
// that replacing a world stops that world's downloads and no other.
//
// Client protocol: a client calls forgetDownload from its endReceive after a
// success; after a failure the entry stays (the browser may still call into
// its downloader), and a new startDownload for the client is refused until the
// client calls cancelDownload or its world's downloads are cancelled.
//
// The entries are guarded by a mutex taken in dispatching mode, so that the
// update thread and the UI thread may both reach the manager without blocking
// the calls one sends the other. The browser is called with the mutex held;
// the mutex is re-entrant, and an entry being stopped is taken out of the list
// before its downloader is cancelled, so a browser that ends a stream inside
// the call, and a client that reacts by starting or cancelling, find a
// consistent list.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/wide_string.h"
#include "download_sink.h"
#include "platform/types.h"
#include "scene/download_host.h"
#include "url_downloader.h"

namespace kwm::host {

class DownloadManager {
 public:
  DownloadManager();
  // Lets go of every entry without cancelling (the instance has ended its
  // streams by now); nothing reaches a client afterwards.
  virtual ~DownloadManager();

  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Not owned; null makes every start fail.
  virtual void setDownloaderFactory(DownloaderFactory* factory);
  // Requests `url` for `client` through a sink of `kind`. A relative URL
  // (url_util.h) is resolved against `base`. False, with nothing kept and
  // nothing reaching the client, when the sink kind is unknown, no downloader
  // could be made, the client has an entry already, or the downloader could
  // not start.
  virtual bool startDownload(const WideString& url, scene::DownloadClient& client, int32_t kind,
                             const WideString& base, const void* group = nullptr);
  // Cancels the client's download, if it has one, and forgets it; nothing
  // reaches the client from then on, not even from inside the cancel.
  virtual void cancelDownload(scene::DownloadClient& client);
  // Forgets the client's download without cancelling it.
  virtual void forgetDownload(scene::DownloadClient& client);
  // Cancels every download, the last entry first, and empties the list.
  virtual void cancelAllDownloads();
  // The same for the entries of one group only.
  void cancelDownloadsOf(const void* group);

  std::size_t downloadCount() const;
  bool hasDownload(const scene::DownloadClient& client) const;

 private:
  struct Entry {
    scene::DownloadClient* client;
    std::shared_ptr<Downloader> downloader;
    std::shared_ptr<DownloadSink> sink;
    const void* group;
  };

  // Finds the client's entry; entries_.size() when there is none. Caller holds
  // the mutex.
  std::size_t find(const scene::DownloadClient* client) const;
  // Removes entry i (the last entry moves into its place) and returns it.
  Entry take(std::size_t i);
  // Detaches everything, then cancels the downloaders, last first.
  static void stop(std::vector<Entry>& entries);

  std::vector<Entry> entries_;
  plat::HANDLE mutex_;
  DownloaderFactory* factory_ = nullptr;
};

}  // namespace kwm::host
