/*
 * Links one browser request to the sink behind it: start() hands out a UrlRequest, whose callbacks
 * return through receiveData, receiveEnd and requestEnded.
 */
#include "url_downloader.h"

#include <new>
#include <string>

#include "browser_funcs.h"
#include "stream_registry.h"
#include "url_request.h"
#include "url_util.h"

namespace kwm::host {

UrlDownloader::~UrlDownloader() = default;

bool UrlDownloader::start(const WideString& url) {
  // shared_from_this() needs this object to be owned by a shared_ptr already.
  auto* request = new (std::nothrow) UrlRequest(shared_from_this());
  if (!request) return false;
  const std::string text = urlToBrowser(url);
  url_ = url;
  // Set before the browser call, so cancel() can already find a stream opened during it.
  request_ = request;
  if (NPN_GetURLNotify(instance_, text.c_str(), nullptr, request) == NPERR_NO_ERROR) return true;
  request_ = nullptr;
  delete request;
  return false;
}

void UrlDownloader::cancel() {
  if (NPStream* stream = streamRegistry().findByNotifyData(instance_, request_))
    NPN_DestroyStream(instance_, stream, NPRES_USER_BREAK);
}

void UrlDownloader::receiveData(const uint8_t* bytes, std::size_t count) {
  if (detached_ || !next_) return;
  // The sink (and through it the client) may forget this download meanwhile;
  // the caller's reference keeps both alive until this returns.
  std::shared_ptr<DownloadSink> sink = next_;
  // The write may have detached this downloader, so detached_ is read again before cancelling.
  if (!sink->write(bytes, count) && !detached_) cancel();
}

void UrlDownloader::receiveEnd(NPReason reason) {
  if (detached_ || !next_) return;
  std::shared_ptr<DownloadSink> sink = next_;
  sink->end(reason == NPRES_DONE);
}

void UrlDownloader::requestEnded(const UrlRequest* request) {
  // An older request that ends late must not clear a newer one.
  if (request_ == request) request_ = nullptr;
}

}  // namespace kwm::host
