// AnimationURL: an animation whose channels and keys arrive in a file of its
// own, fetched from its URL after the world has been read.
//
// This class holds what the animation knows of its stream: the source and
// download settings, the per-channel time ranges and announced key counts
// that the stream decoder fills in, and the readiness rule. It is its own
// download item (the world's tracker starts it, or a script does through
// setURL) and a streamed download client: each block goes straight into a
// pass of the loader's stream decoder (animation_stream_loader.h), which
// reports here through the stream operations below, each under the
// animation's lock (keys go into the channels under the channels' locks).
//
//   reset --start/setURL--> header, events, channels --keys--> ready
//        (preload reached) --file ended--> complete
//
// The animation reports to its tracker as ready (importantDone) when it
// becomes ready, and as finished (itemDone) when the transfer ends; a
// transfer that ends before readiness reports both then. A bad or cut file
// keeps the channels and keys read before the fault. Downloads run on the
// browser's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/wide_string.h"
#include "scene/animation.h"
#include "scene/animation_stream_loader.h"
#include "scene/download_host.h"
#include "scene/download_tracker.h"

namespace kwm::scene {

class AnimationURL : public Animation, public DownloadItem, private DownloadClient {
 public:
  // What the stream told about one channel.
  struct StreamChannel {
    // The number of keys the file announces for the channel.
    int32_t totalKeys = 0;
    // The range that quantised key times are decoded in.
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;

    friend bool operator==(const StreamChannel&, const StreamChannel&) = default;
  };

  // Not ready, header not received.
  AnimationURL();
  // Drops the pass and the transfer in flight (the manager keeps no pointer
  // to a gone client) and the targets the stream made.
  ~AnimationURL() override;

  ObjectKind kind() const override { return ObjectKind::animationUrl; }

  // Stores the source without loading it; refused while running.
  bool setUrl(WideString url);
  // Scripting (under the world lock): refused (false, nothing changed) while
  // running. Otherwise drops the transfer in flight (reporting to a tracker
  // that waited for it as finished, so the world still becomes complete),
  // resets the stream, stores the URL and starts loading it at once, a
  // download the tracker does not count and that moves no progress display.
  // False also when the download could not be started.
  bool setURL(WideString url);
  float preload() const;
  void setPreload(float p);
  // The payload's int32 that this engine only carries back to the file.
  int32_t keptValue() const { return kept_; }
  void setKeptValue(int32_t v) { kept_ = v; }

  // Usable: state() leaves 0 and auto-start may start it.
  bool isReady() const override;
  // The whole file has arrived.
  bool complete() const;
  void setComplete(bool b);

  // --- Stream operations ---

  // A new download begins: channels, tables, readiness and header are
  // dropped.
  void resetStream();
  // The header block: applied to the settings and the header marked as
  // received. The bounce byte is absent when loops is 1.
  void applyStreamHeader(bool autoStart, float animStart, int32_t loops, std::optional<bool> bounce,
                         float preload);
  // A channel of the channel block, appended whatever the state (the
  // animation may already be playing what it has).
  void addStreamChannel(std::unique_ptr<AnimationChannel> channel, const StreamChannel& info);
  // Null outside the channel list.
  const StreamChannel* streamChannel(int index) const;
  // The key time of a quantised key of channel `index`; 0 for an index
  // outside the list.
  float decodeKeyTime(int index, uint16_t q) const;
  // A key was inserted: the overrun notice may be raised again, and
  // readiness is tested. True when the animation became ready with it.
  bool keyArrived();
  // Ready when every channel has a key and, with a preload other than 0,
  // every channel has a key after the preload time or all its keys. Once
  // ready, it stays ready until the stream is reset. True when it became
  // ready with this call.
  bool checkReady();

  // An overrun is playback at a channel's last key while the channel still
  // waits for keys; it is reported once until the next key arrives.
  void channelReachedEnd(AnimationChannel& channel) override;

  // With the url read for a loading world, the animation registers with its
  // tracker and queues a post-install action that binds the targets whose
  // binding waited for the world's lists.
  void visitFields(PayloadFields& v) override;

  // --- DownloadItem ---
  // Resets the stream and requests the URL (resolved against the world's
  // base path). Counted in the progress display when important.
  void startDownload() override;
  // Drops the transfer and the pass; the channels and keys read stay, and
  // nothing is reported.
  void releaseDownload() override;
  bool ready() const override { return isReady(); }
  bool available() const override { return isReady(); }

  // --- For the stream decoder ---
  enum class KeyResult { inserted, noChannel, badValue };
  // One key block, for a caller that holds the animation's lock
  // (lockHandle(); a stream takes it once for a run of keys, since they come
  // by the hundred thousand): the key of quantised time q for channel
  // `index`, its value read from `value` in the channel's single-key
  // encoding, inserted in time order under the channel's lock; then as
  // keyArrived.
  // When the animation became ready with it, the world is asked for an update
  // (so that an auto-start is noticed), and the page's listener and the
  // tracker hear so once the block being taken has been consumed. Nothing is
  // inserted for an index outside the channel list or a value that cannot be
  // read.
  KeyResult insertStreamKey(uint32_t index, uint16_t q, PayloadReader& value);
  // The channel block is over and the key count has come: an animation
  // without channels is ready now (one with channels waits for keys).
  void streamKeysAnnounced();
  // A target that the stream made because the world had no object of its
  // name (a general transform); the animation keeps it until the stream is
  // reset.
  void keepMadeTarget(std::unique_ptr<WorldObject> target);
  // A transfer is in flight (tests).
  bool transferInFlight() const { return inFlight_; }

  // The source, download settings and stream state (channel tables, readiness
  // and header flags) into another streamed animation; World::applyAnimation
  // uses it for copies.
  void copyStreamSettingsTo(AnimationURL& copy) const;

 protected:
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  // --- DownloadClient ---
  bool beginReceive() override;
  bool receive(const uint8_t* bytes, std::size_t count) override;
  void endReceive(bool success) override;

  bool beginTransfer(DownloadTracker* reportTo, bool counted);
  // The end of a transfer; `whole` when the file arrived whole.
  void finishTransfer(DownloadHost* host, DownloadTracker* tracker, bool whole);
  void dropManagerEntry();
  // The post-install action of the world file the animation came from.
  void containingInstalled();
  // Readiness to the page and the tracker, once per transfer.
  void reportReady();
  // The update request and the pending report of a stream that became ready.
  void becameReady();

  float preload_ = 0.0f;
  int32_t kept_ = 0;
  bool ready_ = false;
  bool complete_ = false;
  bool overrun_ = false;
  std::vector<StreamChannel> streamChannels_;
  std::vector<std::unique_ptr<WorldObject>> madeTargets_;

  // The pass of the transfer in flight or of the last one (kept after the end
  // for the deferred bindings of a world not installed yet).
  std::unique_ptr<AnimationStreamLoad> load_;
  // The world file the animation came from has not been installed: its
  // lists do not exist yet, so targets are bound at its install.
  bool awaitingContainingInstall_ = false;
  // As for the other download items: the host whose manager holds an entry
  // for this client (from a successful start until a success is forgotten or
  // the entry is cancelled), the host of the transfer in flight, and the
  // tracker it reports to (null for setURL's).
  DownloadHost* entryHost_ = nullptr;
  DownloadHost* transferHost_ = nullptr;
  DownloadTracker* reportTo_ = nullptr;
  bool inFlight_ = false;
  bool counted_ = false;
  bool readyReported_ = false;
  // The pass made the animation ready during the block being taken.
  bool readyPending_ = false;
};

}  // namespace kwm::scene
