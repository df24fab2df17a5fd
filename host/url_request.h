// UrlRequest: one NPN_GetURLNotify in flight. It is the notify data the
// browser hands back with the stream and with NPP_URLNotify, and the stream's
// private data in between.
//
// Its downloader may be gone before the browser is done with the request (the
// download was cancelled or forgotten): the request then drops whatever the
// browser still delivers. The request itself lives until NPP_URLNotify, which
// deletes it, or until NPN_GetURLNotify refused it.
#pragma once

#include <cstdint>
#include <memory>

#include "stream_sink.h"

namespace kwm::host {

class UrlDownloader;

class UrlRequest final : public StreamData {
 public:
  explicit UrlRequest(const std::shared_ptr<UrlDownloader>& downloader) : downloader_(downloader) {}
  // Tells a downloader that is still there that its request has ended.
  ~UrlRequest() override;

  // 1 when the browser answered with a page ("text/html") instead of the file.
  void setCancelled(int32_t value) override { cancelled_ = value; }
  int32_t cancelled() const { return cancelled_; }
  // The data callback: bytes go to the downloader unless cancelled.
  void write(const uint8_t* bytes, std::size_t count) override;
  // The end callback, with the cancelled value in place of a reason when set.
  void end(const char* url, NPReason reason) override;
  int32_t kind() const override { return kUrlRequestKind; }

 private:
  std::weak_ptr<UrlDownloader> downloader_;
  int32_t cancelled_ = 0;
};

}  // namespace kwm::host
