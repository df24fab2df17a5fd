// The sound output: where decoded sound goes.
//
// The system's sound device is played by whoever hosts the module: the
// desktop viewer installs a back end that feeds its sound device, and without
// one every stream is a silent sink that takes the samples and drops them (the
// headless renderer and the tests). Because the module and its host share
// this library, a back end installed by the host reaches the module's videos.
//
// A stream takes interleaved signed 16-bit samples at the rate and channel
// count it was opened with. Writing never blocks: a back end queues what it is
// given. Any thread may call these; each call on one stream is serialised by
// the caller (a video writes its own stream from its own thread).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace plat {

struct AudioStream;

// What a host supplies. Every function is called with the back end's own
// `context`; a stream handle is the back end's own pointer.
struct AudioBackend {
  void* context = nullptr;
  // Null when the device cannot play this format.
  void* (*open)(void* context, int rate, int channels) = nullptr;
  void (*write)(void* context, void* stream, const int16_t* samples, std::size_t frames) = nullptr;
  // Drops whatever is queued and not yet heard (a stop or a seek).
  void (*flush)(void* context, void* stream) = nullptr;
  void (*close)(void* context, void* stream) = nullptr;
};

// Installs `backend` (copied) for the streams opened from now on; null goes
// back to the silent sink. Streams already open keep the back end they were
// opened on, so the host must close its device only once no video plays
// (after NP_Shutdown).
KWM_PLATFORM_API void setAudioBackend(const AudioBackend* backend);

// Null when the rate or channel count is out of range (rate 8000..192000,
// 1..8 channels) or the back end refused the format.
KWM_PLATFORM_API AudioStream* openAudioStream(int rate, int channels);
KWM_PLATFORM_API void writeAudio(AudioStream* stream, const int16_t* samples, std::size_t frames);
KWM_PLATFORM_API void flushAudio(AudioStream* stream);
// Null is ignored.
KWM_PLATFORM_API void closeAudioStream(AudioStream* stream);

// Sample frames written to streams since the process started, across every
// back end (tests and the headless renderer's report).
KWM_PLATFORM_API uint64_t audioFramesWritten();

}  // namespace plat
