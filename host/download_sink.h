// The sinks a DownloadManager puts between a UrlDownloader and the download
// client: how the bytes of a requested stream reach the client.
//
//   kind 0, buffered: collects everything; at a successful end the client gets
//     beginReceive, one receive with the whole file and endReceive(result of
//     receive, or false when beginReceive refused); at a failed end only
//     endReceive(false). For images, which decode the file in one go.
//   kind 1, streamed: beginReceive before the first block, each block passed
//     on as it comes; a refused block ends the client at once with
//     endReceive(false) (and again when the browser ends the stream, which the
//     refusal cancelled). For animations and clipart, decoded block by block.
//
// A sink whose client was taken away (setNext(nullptr), when the manager
// forgets the download) takes data and tells nobody.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/download_host.h"

namespace kwm::host {

class DownloadSink {
 public:
  virtual ~DownloadSink() = default;
  // False stops the transfer.
  virtual bool write(const uint8_t* bytes, std::size_t count) = 0;
  virtual void end(bool success) = 0;
  void setNext(scene::DownloadClient* client) { client_ = client; }
  scene::DownloadClient* next() const { return client_; }

  // The sink of a kind (0 buffered, 1 streamed); null for any other kind.
  static std::shared_ptr<DownloadSink> make(int32_t kind);

 protected:
  scene::DownloadClient* client_ = nullptr;
};

class BufferedSink final : public DownloadSink {
 public:
  // No bytes: nothing. False only when the buffer cannot grow.
  bool write(const uint8_t* bytes, std::size_t count) override;
  void end(bool success) override;
  std::size_t buffered() const { return buffer_.size(); }

 private:
  std::vector<uint8_t> buffer_;
};

class StreamedSink final : public DownloadSink {
 public:
  bool write(const uint8_t* bytes, std::size_t count) override;
  void end(bool success) override;

 private:
  bool first_ = true;
  // A block was refused: the transfer is over for the client, whatever the
  // browser still delivers before it ends the stream.
  bool stopped_ = false;
};

}  // namespace kwm::host
