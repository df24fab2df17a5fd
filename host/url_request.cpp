/*
 * Holds its downloader weakly and locks it for each callback, which keeps it alive until the call
 * returns.
 */
#include "url_request.h"

#include "url_downloader.h"

namespace kwm::host {

UrlRequest::~UrlRequest() {
  if (std::shared_ptr<UrlDownloader> downloader = downloader_.lock()) downloader->requestEnded(this);
}

void UrlRequest::write(const uint8_t* bytes, std::size_t count) {
  if (cancelled_ != 0) return;
  if (std::shared_ptr<UrlDownloader> downloader = downloader_.lock()) downloader->receiveData(bytes, count);
}

void UrlRequest::end(const char* /*url*/, NPReason reason) {
  std::shared_ptr<UrlDownloader> downloader = downloader_.lock();
  if (!downloader) return;
  // A cancelled_ of 1 replaces even NPRES_DONE, so the sink hears of a failure.
  downloader->receiveEnd(cancelled_ != 0 ? static_cast<NPReason>(cancelled_) : reason);
}

}  // namespace kwm::host
