/*
 * Passes the bytes of a stream on to a download client, either in one piece at the end or block by
 * block. Both sinks copy the client pointer to a local before calling it, because a callback may
 * clear the member.
 */
#include "download_sink.h"

#include <new>
#include <utility>

namespace kwm::host {

std::shared_ptr<DownloadSink> DownloadSink::make(int32_t kind) {
  switch (kind) {
    case static_cast<int32_t>(scene::DownloadSinkKind::buffered):
      return std::make_shared<BufferedSink>();
    case static_cast<int32_t>(scene::DownloadSinkKind::streamed):
      return std::make_shared<StreamedSink>();
    default:
      return nullptr;
  }
}

bool BufferedSink::write(const uint8_t* bytes, std::size_t count) {
  // An empty block counts as accepted, since false would stop the transfer.
  if (count == 0 || !bytes) return true;
  try {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void BufferedSink::end(bool success) {
  // Taken out first: the client may forget this download (and so this sink)
  // from endReceive.
  std::vector<uint8_t> data = std::move(buffer_);
  buffer_ = {};
  scene::DownloadClient* client = client_;
  if (!client) return;
  if (!success) {
    client->endReceive(false);
    return;
  }
  bool received = false;
  if (client->beginReceive()) {
    received = client->receive(data.data(), data.size());
    // Swapping with an empty vector frees the memory before endReceive runs; clear() would keep
    // the capacity.
    std::vector<uint8_t>().swap(data);
  }
  client->endReceive(received);
}

bool StreamedSink::write(const uint8_t* bytes, std::size_t count) {
  if (count == 0 || !bytes) return true;
  scene::DownloadClient* client = client_;
  if (!client) return true;
  if (stopped_) return false;
  if (first_) {
    first_ = false;
    if (!client->beginReceive()) {
      // No endReceive here: after a refused beginReceive the client hears it from end().
      stopped_ = true;
      return false;
    }
  }
  if (!client->receive(bytes, count)) {
    stopped_ = true;
    client->endReceive(false);
    return false;
  }
  return true;
}

void StreamedSink::end(bool success) {
  // A stream without bytes gives the client endReceive alone, as beginReceive waits for the first
  // block.
  if (scene::DownloadClient* client = client_) client->endReceive(success);
}

}  // namespace kwm::host
