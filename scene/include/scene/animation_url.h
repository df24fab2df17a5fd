// AnimationURL: an animation whose channels and keys arrive in a file of its
// own, fetched from its URL after the world has been read.
//
// This class holds what the animation knows of its stream: the source and
// download settings, the per-channel time ranges and announced key counts
// that the stream decoder fills in, and the readiness rule. Starting the
// download and decoding the file are the download item's and the stream
// decoder's; they report here through the stream operations below, each
// under the animation's lock (keys go into the channels under the channels'
// locks).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/wide_string.h"
#include "scene/animation.h"

namespace kwm::scene {

class AnimationURL : public Animation {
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

  ObjectKind kind() const override { return ObjectKind::animationUrl; }

  const WideString& url() const { return url_; }
  // Refused while running. Loading the new source is the download item's.
  bool setUrl(WideString url);
  bool important() const { return important_; }
  void setImportant(bool b) { important_ = b; }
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

  void visitFields(PayloadFields& v) override;

  // The source, download settings and stream state (channel tables, readiness
  // and header flags) into another streamed animation; World::applyAnimation
  // uses it for copies.
  void copyStreamSettingsTo(AnimationURL& copy) const;

 protected:
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  WideString url_;
  bool important_ = false;
  float preload_ = 0.0f;
  int32_t kept_ = 0;
  bool ready_ = false;
  bool complete_ = false;
  bool overrun_ = false;
  std::vector<StreamChannel> streamChannels_;
};

}  // namespace kwm::scene
