// Downloader and UrlDownloader: the first stage of a requested download, the
// one that talks to the browser.
//
// The DownloadManager makes one per download through its DownloaderFactory,
// puts a sink behind it (setNext) and starts it with the resolved URL. A
// UrlDownloader asks the browser with NPN_GetURLNotify, passes the stream's
// bytes to its sink (cancelling the stream when the sink refuses them) and,
// at the end, tells the sink whether everything arrived (reason NPRES_DONE).
//
// Lifetime: the manager holds its downloaders and sinks by shared pointer, and
// a browser call that reaches a downloader holds it too, so a client that
// forgets or cancels its download from inside a callback (as the client
// protocol asks it to after a success) never pulls the objects out from under
// the call. The manager detaches what it lets go of: from then on nothing
// reaches the client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/wide_string.h"
#include "download_sink.h"
#include "platform/npapi.h"

namespace kwm::host {

class UrlRequest;

class Downloader {
 public:
  virtual ~Downloader() = default;
  // Asks for the (resolved) URL; false when the request could not be made.
  virtual bool start(const WideString& url) = 0;
  // Stops the transfer; its end still reaches the sink (as a failure) when the
  // browser ends the stream.
  virtual void cancel() = 0;
  void setNext(std::shared_ptr<DownloadSink> sink) { next_ = std::move(sink); }
  const std::shared_ptr<DownloadSink>& next() const { return next_; }
  // Lets go of the client: the sink is told of no client any more, and
  // whatever the browser still delivers goes nowhere.
  void detach() {
    detached_ = true;
    if (next_) next_->setNext(nullptr);
  }
  bool detached() const { return detached_; }

 protected:
  std::shared_ptr<DownloadSink> next_;
  bool detached_ = false;
};

// Makes the downloaders of one instance.
class DownloaderFactory {
 public:
  virtual std::shared_ptr<Downloader> makeDownloader() = 0;

 protected:
  ~DownloaderFactory() = default;
};

class UrlDownloader final : public Downloader, public std::enable_shared_from_this<UrlDownloader> {
 public:
  // `instance` is the browser's handle the requests are made for.
  explicit UrlDownloader(NPP instance) : instance_(instance) {}
  ~UrlDownloader() override;

  // A UrlRequest pointing back here goes to NPN_GetURLNotify with the URL in
  // the browser's code page and no target. The request is deleted again when
  // the browser refuses it (it will hear nothing of it).
  bool start(const WideString& url) override;
  // NPN_DestroyStream with NPRES_USER_BREAK for this downloader's stream, if
  // the stream registry holds it (it does from NPP_NewStream to
  // NPP_DestroyStream, unless all slots were taken).
  void cancel() override;

  const WideString& url() const { return url_; }
  UrlRequest* request() const { return request_; }

  // From the request: its data and end callbacks, and its deletion.
  void receiveData(const uint8_t* bytes, std::size_t count);
  void receiveEnd(NPReason reason);
  void requestEnded(const UrlRequest* request);

 private:
  NPP instance_;
  WideString url_;
  // The request in flight; only compared, for the stream registry.
  UrlRequest* request_ = nullptr;
};

// The factory a plug-in instance registers with its manager.
class UrlDownloaderFactory final : public DownloaderFactory {
 public:
  explicit UrlDownloaderFactory(NPP instance) : instance_(instance) {}
  std::shared_ptr<Downloader> makeDownloader() override { return std::make_shared<UrlDownloader>(instance_); }

 private:
  NPP instance_;
};

}  // namespace kwm::host
