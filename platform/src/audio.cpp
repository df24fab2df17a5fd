/*
 * Passes 16-bit audio to callbacks a host installs, or discards it when there are none. Each
 * stream copies the callbacks as it opens, so a later change of back end affects only streams
 * opened afterwards, and writing, flushing and closing need no lock.
 */
#include "platform/audio.h"

#include <atomic>
#include <mutex>

namespace plat {

struct AudioStream {
  AudioBackend backend;
  void* handle = nullptr;  // the back end's own stream; null on the silent sink
  int channels = 0;
};

namespace {

std::mutex& backendMutex() {
  static std::mutex mutex;
  return mutex;
}

AudioBackend& installed() {
  static AudioBackend backend;
  return backend;
}

std::atomic<uint64_t>& framesWritten() {
  static std::atomic<uint64_t> frames{0};
  return frames;
}

// A table missing one callback counts as none, so a non-null stream handle implies all four can be
// called.
bool complete(const AudioBackend& b) { return b.open && b.write && b.flush && b.close; }

}  // namespace

void setAudioBackend(const AudioBackend* backend) {
  std::lock_guard<std::mutex> lock(backendMutex());
  installed() = backend && complete(*backend) ? *backend : AudioBackend{};
}

AudioStream* openAudioStream(int rate, int channels) {
  if (rate < 8000 || rate > 192000 || channels < 1 || channels > 8) return nullptr;
  AudioBackend backend;
  {
    // Held just for the copy, so a slow open callback does not block other threads and may itself
    // call setAudioBackend without deadlock.
    std::lock_guard<std::mutex> lock(backendMutex());
    backend = installed();
  }
  auto* stream = new AudioStream{backend, nullptr, channels};
  if (complete(backend)) {
    stream->handle = backend.open(backend.context, rate, channels);
    if (!stream->handle) {
      delete stream;
      return nullptr;
    }
  }
  return stream;
}

void writeAudio(AudioStream* stream, const int16_t* samples, std::size_t frames) {
  if (!stream || !samples || frames == 0) return;
  // Counted on the silent sink too, per frame: 480 stereo frames add 480, not 960.
  framesWritten().fetch_add(frames, std::memory_order_relaxed);
  if (stream->handle) stream->backend.write(stream->backend.context, stream->handle, samples, frames);
}

void flushAudio(AudioStream* stream) {
  if (stream && stream->handle) stream->backend.flush(stream->backend.context, stream->handle);
}

void closeAudioStream(AudioStream* stream) {
  if (!stream) return;
  if (stream->handle) stream->backend.close(stream->backend.context, stream->handle);
  delete stream;
}

uint64_t audioFramesWritten() { return framesWritten().load(std::memory_order_relaxed); }

}  // namespace plat
