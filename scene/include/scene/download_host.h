// DownloadHost and DownloadClient: how a world's content fetches files by URL.
//
// The plug-in instance owns the download manager that turns a request into a
// browser stream; the content that needs a file (URL images, streamed
// animations, clipart, videos) lives in layers below the host. So the scene
// model declares what each side offers, the host implements DownloadHost and
// hands it to the worlds it shows (World::setDownloadHost), and each item
// implements DownloadClient. Everything here runs on the browser's thread.
//
// One transfer, as a client sees it:
//   startDownload -> beginReceive -> receive ... -> endReceive(success)
// A buffered download collects the whole file and, when it ended well, calls
// beginReceive and one receive with all of it before endReceive(true); when it
// failed, only endReceive(false). A streamed download passes each block on as
// it comes (beginReceive before the first).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/wide_string.h"

namespace kwm::scene {

class WorldObject;

class DownloadClient {
 public:
  // Data is about to arrive; false refuses the transfer.
  virtual bool beginReceive() = 0;
  // A block of data; false refuses it, which stops the transfer.
  virtual bool receive(const uint8_t* bytes, std::size_t count) = 0;
  // The transfer has ended; `success` when everything arrived and was taken.
  // After a success the client calls forgetDownload from here.
  virtual void endReceive(bool success) = 0;

 protected:
  ~DownloadClient() = default;
};

enum class DownloadSinkKind : int32_t {
  buffered = 0,  // images: the whole file in one receive at the end
  streamed = 1,  // animations, clipart: block by block as it arrives
};

class DownloadHost {
 public:
  // Requests `url` for `client`; a relative URL is resolved against `base`.
  // False when no transfer was started: the request was refused, or the
  // client has a download already (one per client, also after a failure
  // until the client cancels it). Nothing reaches the client then.
  virtual bool startDownload(const WideString& url, DownloadClient& client, DownloadSinkKind kind,
                             const WideString& base) = 0;
  // Stops the client's download, if it has one, and forgets it; nothing
  // reaches the client afterwards.
  virtual void cancelDownload(DownloadClient& client) = 0;
  // Forgets the client's download without stopping it (after its success).
  virtual void forgetDownload(DownloadClient& client) = 0;

  // The page's world has started; the loading progress counts no more bytes.
  virtual bool worldStarted() const = 0;
  // Adds to the received-byte count and moves the progress display.
  virtual void addProgressBytes(uint32_t count) = 0;

  // The per-item events that page scripts hear (downloadReady,
  // downloadComplete), with the item's status: for a URL image 1 when its
  // pixels became usable, else 0. An item reports ready only when its content
  // can be used, and complete whenever its transfer is over.
  virtual void downloadReady(WorldObject& item, int32_t status) = 0;
  virtual void downloadComplete(WorldObject& item, int32_t status) = 0;

  // A video image started, stopped or looped its playback (videoStart,
  // videoStop, videoLoop). Unlike the rest of this interface it may come from
  // any thread (a video's own thread raises the end of a play), never with
  // the world lock required; the host posts it on and does not wait. Nothing
  // by default.
  enum class VideoEvent { start, stop, loop };
  virtual void videoEvent(WorldObject& video, VideoEvent event) {
    static_cast<void>(video);
    static_cast<void>(event);
  }

 protected:
  ~DownloadHost() = default;
};

}  // namespace kwm::scene
