// The viewer's sound: SDL audio devices behind the platform's sound output,
// so the module's videos are heard.
#pragma once

namespace kwm::view {

// While one lives, every sound stream the module opens gets an SDL audio
// device of its own (queued, never called back). Without an audio device
// (a machine with no sound, a dummy driver) streams fail to open and the
// videos play silent. Destroy it only after the module is unloaded.
class SdlAudio {
 public:
  SdlAudio();
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool ready() const { return ready_; }

 private:
  bool ready_ = false;
};

}  // namespace kwm::view
