// ImageURL (tag 7): a picture fetched from a URL, PNG or JPEG.
//
// The image is its own download item and download client. The world's
// tracker starts it (the world file's important images before the world is
// shown, the others once the page allows them), or a script does through
// setURL. The host's download manager collects the whole file and hands it
// over at the end of the transfer; the image then decodes it under the world
// lock, tells the materials that use it, reports to the page's listener and
// to the tracker, in that order.
//
//   unavailable --start--> transfer in flight --end--> available (decoded)
//                                                 \--> unavailable (failed)
//
// A transfer that fails, or data that neither decoder takes, leaves the image
// unavailable; only setURL starts another download. Everything here runs on
// the browser's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/wide_string.h"
#include "scene/download_host.h"
#include "scene/download_tracker.h"
#include "scene/image.h"

namespace kwm::images {

class ImageURL final : public scene::Image, public scene::DownloadItem, private scene::DownloadClient {
 public:
  ImageURL() = default;
  // A transfer in flight, or the manager's entry of a failed one, is
  // cancelled: the manager keeps no pointer to a gone client.
  ~ImageURL() override;

  scene::ObjectKind kind() const override { return scene::ObjectKind::imageUrl; }

  // With both fields read, the image registers with the loading world's
  // tracker (when one is loading).
  void visitFields(scene::PayloadFields& v) override;

  // Scripting (under the world lock): stores the URL and starts a download at
  // once, which the tracker does not count and which moves no progress
  // display. A transfer in flight is dropped first; when the tracker was
  // waiting for it, the image reports to the tracker as finished (unusable),
  // so the world still becomes complete. False when the download could not be
  // started: the image is then unavailable.
  bool setURL(WideString url);

  // --- DownloadItem ---
  // Counted in the progress display when the image is important.
  void startDownload() override;
  // Drops the transfer and its bytes; nothing is reported.
  void releaseDownload() override;
  bool ready() const override { return isAvailable(); }
  bool available() const override { return isAvailable(); }

  // Bytes collected by the transfer in flight (tests).
  std::size_t bufferedBytes() const { return buffer_.size(); }
  bool transferInFlight() const { return inFlight_; }

  // The decode step on its own, under the caller's world lock: the bytes are
  // decoded; on success they become the pixels, the image is available,
  // marked changed and the materials are told. On failure an image that was
  // available loses its pixels (and the materials are told); one that was not
  // stays as it is. True on success.
  bool decodeBytes(std::span<const uint8_t> bytes);

 protected:
  // The important flag and the URL; pixels and downloads are not copied.
  void copyFieldsTo(scene::WorldObject& copy) const override;

 private:
  // --- DownloadClient ---
  bool beginReceive() override;
  bool receive(const uint8_t* bytes, std::size_t count) override;
  void endReceive(bool success) override;

  // Starts a transfer that reports to `tracker` (may be null) and, when
  // `counted`, moves the progress display.
  bool beginTransfer(scene::DownloadTracker* tracker, bool counted);
  // The end of a transfer, successful or not: decode, report.
  void finishTransfer(scene::DownloadHost* host);
  // Cancels and forgets whatever the manager holds for this client.
  void dropManagerEntry();

  std::vector<uint8_t> buffer_;
  // The host whose manager has an entry for this client: from a successful
  // start until the image forgets it after a success or cancels it. A failed
  // transfer keeps its entry (the browser may still call into it), so the
  // next start or the destructor cancels it.
  scene::DownloadHost* entryHost_ = nullptr;
  // The host of the transfer in flight, for its progress and events.
  scene::DownloadHost* transferHost_ = nullptr;
  // The tracker the transfer in flight reports to; null for setURL's.
  scene::DownloadTracker* reportTo_ = nullptr;
  bool inFlight_ = false;
  bool counted_ = false;
};

}  // namespace kwm::images
