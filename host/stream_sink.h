// The private data of the browser's streams, and the world stream's own kind.
//
// Every stream the module accepts carries a StreamData in NPStream::pdata:
// the world stream a StreamSink, a requested stream its UrlRequest (which is
// also the stream's notify data). NPP_Write and NPP_DestroyStream reach them
// only through this interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/npapi.h"

namespace kwm::host {

class WorldHost;

class StreamData {
 public:
  // The kind of a UrlRequest, which lives on after NPP_DestroyStream until
  // NPP_URLNotify; other kinds are deleted with their stream.
  static constexpr int32_t kUrlRequestKind = 2;

  virtual ~StreamData() = default;
  // Not 0: no more data passes, and the value replaces the reason of end().
  virtual void setCancelled(int32_t value) = 0;
  // NPP_Write's bytes; NPP_DestroyStream writes no bytes, which is the end of
  // the data.
  virtual void write(const uint8_t* bytes, std::size_t count) = 0;
  // NPP_URLNotify's report.
  virtual void end(const char* url, NPReason reason) = 0;
  virtual int32_t kind() const = 0;
};

// The world stream: its bytes go to the owner's pending world (streamData),
// and the write with no bytes ends it (streamEnd). A sink whose pending world
// has since been replaced by another world stream's, or that was opened on an
// instance restored from saved data, passes nothing on: its bytes are thrown
// away, and so is its end.
class StreamSink final : public StreamData {
 public:
  static constexpr int32_t kKind = 0;

  // `generation` is the owner's pending-world generation the stream opened
  // with; `discard` throws the stream away whatever it is.
  StreamSink(WorldHost& owner, uint32_t generation, bool discard)
      : owner_(owner), generation_(generation), discard_(discard) {}

  void setCancelled(int32_t value) override { cancelled_ = value; }
  void write(const uint8_t* bytes, std::size_t count) override;
  // The world stream has no end target.
  void end(const char*, NPReason) override {}
  int32_t kind() const override { return kKind; }

  bool discarding() const { return discard_; }

 private:
  bool passes() const;

  WorldHost& owner_;
  uint32_t generation_;
  bool discard_;
  int32_t cancelled_ = 0;
};

}  // namespace kwm::host
