#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "internal/sources.h"

namespace kwm::browser {

std::string plainMimeType(const char* contentType) {
  if (!contentType) return "application/octet-stream";
  std::string type(contentType);
  type = type.substr(0, type.find(';'));
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.pop_back();
  size_t start = type.find_first_not_of(" \t");
  type = start == std::string::npos ? std::string() : type.substr(start);
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type.empty() ? "application/octet-stream" : type;
}

uint32_t streamLength(int64_t contentLength) {
  return contentLength > 0 && contentLength <= static_cast<int64_t>(UINT32_MAX)
             ? static_cast<uint32_t>(contentLength)
             : 0;
}

namespace {

// The worker thread owns the curl handle; everything it hands over goes through
// the event queue under the mutex, and each hand-over wakes the UI thread.
class HttpSource : public StreamSource {
 public:
  HttpSource(std::string url, uint32_t stallSeconds) : url_(std::move(url)), stallSeconds_(stallSeconds) {}

  ~HttpSource() override {
    cancelled_ = true;
    if (worker_.joinable()) worker_.join();
  }

  HttpSource(const HttpSource&) = delete;
  HttpSource& operator=(const HttpSource&) = delete;

  void setWake(std::function<void()> wake) override {
    {
      std::lock_guard lock(mutex_);
      wake_ = std::move(wake);
    }
    // The transfer starts once the source can tell the UI thread about it.
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  }

  SourceEvent poll() override {
    std::lock_guard lock(mutex_);
    if (cancelled_ || events_.empty()) return {};
    SourceEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

  void cancel() override {
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  void run() {
    CURL* curl = curl_easy_init();
    if (!curl) {
      hand(end(NPRES_NETWORK_ERR));
      return;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect must not take an http page's request to a local file.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpSource::onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    // Progress calls come even while nothing arrives (about once a second),
    // so a cancel ends a stalled transfer too, and so does the stall limit:
    // a server that accepts and then sends nothing, before its answer or in
    // the middle of the body, is given up on once it has been silent for
    // stallSeconds.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpSource::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_ = curl;
    lastProgress_ = std::chrono::steady_clock::now();

    CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // An answer whose headers came but no body still opens its stream.
    if (!opened_ && (result == CURLE_OK || status > 0)) openFromHeaders();
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
    curl_ = nullptr;
    curl_easy_cleanup(curl);

    // An error status still delivers its body (a page instead of the file); the
    // download counts as failed all the same.
    bool ok = result == CURLE_OK && status < 400;
    SourceEvent done = end(ok ? NPRES_DONE : NPRES_NETWORK_ERR);
    if (!ok) done.why = failure(result, status, length, connectTime > 0);
    hand(std::move(done));
  }

  // What went wrong, in words.
  std::string failure(CURLcode result, long status, curl_off_t length, bool connected) const {
    const std::string got =
        std::to_string(received_) + (length > 0 ? " of " + std::to_string(length) : "") + " bytes";
    switch (result) {
      case CURLE_OK:
        return "the server answered HTTP " + std::to_string(status);
      case CURLE_ABORTED_BY_CALLBACK:
        if (stalled_)
          return "the transfer stalled: nothing arrived for " + std::to_string(stallSeconds_) + " s (after " +
                 got + ")";
        break;
      case CURLE_OPERATION_TIMEDOUT:
        if (!connected) return "the server did not accept the connection in time";
        break;
      case CURLE_COULDNT_CONNECT:
        return std::string("cannot connect") + (error_[0] ? ": " + std::string(error_) : std::string());
      case CURLE_PARTIAL_FILE:
        return "the connection closed after " + got;
      case CURLE_GOT_NOTHING:
        return "the server closed the connection without answering";
      case CURLE_RECV_ERROR:
        return "the connection broke after " + got;
      default:
        break;
    }
    return error_[0] ? std::string(error_) : std::string(curl_easy_strerror(result));
  }

  static size_t onData(char* data, size_t size, size_t count, void* self) {
    auto* source = static_cast<HttpSource*>(self);
    if (source->cancelled_) return 0;
    size_t bytes = size * count;
    if (!source->opened_) source->openFromHeaders();
    source->received_ += bytes;
    SourceEvent event;
    event.kind = SourceEvent::Kind::Data;
    event.data.assign(data, data + bytes);
    source->hand(std::move(event));
    return bytes;
  }

  static int onProgress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto* source = static_cast<HttpSource*>(self);
    if (source->cancelled_) return 1;
    const auto now = std::chrono::steady_clock::now();
    if (received != source->lastReceived_) {
      source->lastReceived_ = received;
      source->lastProgress_ = now;
    } else if (source->stallSeconds_ > 0 &&
               now - source->lastProgress_ >= std::chrono::seconds(source->stallSeconds_)) {
      source->stalled_ = true;
      return 1;
    }
    return 0;
  }

  void openFromHeaders() {
    opened_ = true;
    SourceEvent event;
    event.kind = SourceEvent::Kind::Open;
    char* contentType = nullptr;
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_TYPE, &contentType);
    event.mimeType = plainMimeType(contentType);
    curl_off_t length = -1;
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    event.length = streamLength(length);
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    event.httpStatus = static_cast<int>(status);
    hand(std::move(event));
  }

  static SourceEvent end(NPReason reason) {
    SourceEvent event;
    event.kind = SourceEvent::Kind::End;
    event.reason = reason;
    return event;
  }

  void hand(SourceEvent event) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      if (cancelled_) return;
      events_.push_back(std::move(event));
      wake = wake_;
    }
    if (wake) wake();
  }

  std::string url_;
  uint32_t stallSeconds_;
  std::thread worker_;
  std::atomic<bool> cancelled_{false};
  // Worker thread only.
  CURL* curl_ = nullptr;
  bool opened_ = false;
  uint64_t received_ = 0;
  curl_off_t lastReceived_ = 0;
  std::chrono::steady_clock::time_point lastProgress_;
  bool stalled_ = false;
  char error_[CURL_ERROR_SIZE] = {};
  std::mutex mutex_;
  std::deque<SourceEvent> events_;
  std::function<void()> wake_;
};

}  // namespace

std::shared_ptr<StreamSource> makeHttpSource(std::string url, uint32_t stallSeconds) {
  static std::once_flag curlReady;
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return std::make_shared<HttpSource>(std::move(url), stallSeconds);
}

}  // namespace kwm::browser
