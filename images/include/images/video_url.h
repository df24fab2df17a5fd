// VideoURL (tag 60): a video file, given by URL, played onto a texture with
// its sound.
//
// The file arrives through the host's download manager like every other
// download (the browser's stream, the page's origin rules), block by block,
// into a MediaBytes that the video's own thread decodes from. The thread
// opens the file once it has arrived whole (so its duration and index are
// known and nothing depends on the download's pace), then plays it on
// the process clock: each picture is copied into the pixel store under the
// world lock when its time comes (the image becomes available, the materials
// are told, an update is requested), each block of sound goes to the sound
// output a little ahead of its time. On a host's virtual clock the thread
// waits for the clock's timer, so a picture taken at time t always shows the
// same frame.
//
// States: 0 not opened; 1 stopped; 2 paused; 3 running; a failed open leaves
// -1 (no demuxer), -2 (the source could not be read as a video), -3 (no
// stream could be decoded) or -4 (no converter for the pictures or sound).
//
//   0 --open--> 1 --start--> 3 <--pause/unpause--> 2
//               ^            |  stop, or the last loop ends
//               +------------+
//
// Control calls come from the browser's thread (under the world lock, as
// every scripting call); they act on the state at once, under the video's
// own lock, and the thread follows. videoStart, videoStop and videoLoop go
// to the download host, which posts them on. The thread never waits for the
// browser's thread, and takes the world lock in a wait that closing the
// video ends, so closing never deadlocks against a frame being handed over.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/wide_string.h"
#include "platform/types.h"
#include "scene/download_host.h"
#include "scene/download_tracker.h"
#include "scene/image.h"

namespace kwm::images {

class MediaBytes;
class MediaDecoder;

class VideoURL final : public scene::Image, public scene::DownloadItem, private scene::DownloadClient {
 public:
  enum State : int32_t {
    kNotOpened = 0,
    kStopped = 1,
    kPaused = 2,
    kRunning = 3,
    kNoGraph = -1,
    kSourceFailed = -2,
    kNoStreams = -3,
    kNoRenderer = -4,
  };
  // Volume and balance in hundredths of a decibel.
  static constexpr int32_t kMinVolume = -10000;
  static constexpr int32_t kMaxVolume = 0;
  static constexpr int32_t kMinBalance = -10000;
  static constexpr int32_t kMaxBalance = 10000;

  VideoURL();
  // Closes the video: the thread ends, the download is cancelled.
  ~VideoURL() override;

  scene::ObjectKind kind() const override { return scene::ObjectKind::videoUrl; }

  // important, url, then the state to restore, the position (ms), volume,
  // balance and loops. Writing gives the current state and, while open, the
  // current position, volume and balance (zeros when closed).
  void visitFields(scene::PayloadFields& v) override;

  // --- Control (the browser's thread; each answers false when it did nothing)
  // From the start: only when opened; plays = 1; videoStart.
  bool start();
  // Only when running or paused; videoStop. Also the host's "stop every
  // image", which silences the sound at once.
  void stop() override { stopPlaying(); }
  bool stopPlaying();
  // Only when running; the picture and the clock hold.
  bool pause();
  // Only when paused; plays = 1; videoStart.
  bool unpause();
  bool isRunning() const { return state() == kRunning; }
  // isAvailable for a caller that does not hold the world lock (the scripting
  // calls, which take only the video's own): a picture has reached the store.
  // Like the pixels it stays, across a new URL too, until the video goes.
  bool hasPicture() const { return pictureShown_.load(std::memory_order_acquire); }
  int32_t state() const;
  // Milliseconds; 0 while not open.
  int32_t currentTime() const;
  int32_t totalTime() const;
  // Applied only from 0 to the duration; false otherwise or while not open.
  bool setCurrentTime(int32_t ms);
  // False out of range, while not open, or without sound.
  bool setVolume(int32_t volume);
  bool setBalance(int32_t balance);
  int32_t volume() const;
  int32_t balance() const;
  // 0 = endless. False for a negative count.
  bool setLoops(int32_t loops);
  int32_t loops() const;
  int32_t plays() const;
  // Closes what is open and opens the new URL at once (a download the
  // tracker does not count). False when the download could not be started.
  bool setURL(WideString url);

  // --- DownloadItem ---
  void startDownload() override;
  void releaseDownload() override;
  // Opened or failed for good.
  bool ready() const override { return state() != kNotOpened; }
  bool available() const override { return isAvailable(); }

  // The values a record restores once the file is open.
  struct Restore {
    int32_t state = kNotOpened;
    int32_t positionMs = 0;
    int32_t volume = 0;
    int32_t balance = 0;
  };
  const Restore& restore() const { return restore_; }

 protected:
  void copyFieldsTo(scene::WorldObject& copy) const override;

 private:
  struct Player;

  // --- DownloadClient ---
  bool beginReceive() override;
  bool receive(const uint8_t* bytes, std::size_t count) override;
  void endReceive(bool success) override;

  bool open(scene::DownloadTracker* tracker);
  void close();
  // Once the thread has tried to open the file: tells the listener and the
  // tracker, once per open.
  void reportOpened();
  void raise(scene::DownloadHost::VideoEvent event);

  Restore restore_;
  int32_t loopsField_ = 0;  // loops as read, before the player exists
  std::unique_ptr<Player> player_;
  // The host whose manager holds this client's download (for cancelling).
  scene::DownloadHost* entryHost_ = nullptr;
  scene::DownloadTracker* reportTo_ = nullptr;
  bool reported_ = true;
  // Set by the thread, under the world lock, with the first picture.
  std::atomic<bool> pictureShown_{false};
};

}  // namespace kwm::images
