// HostWorldDecoder: the decoder of the plug-in's own worlds (the world stream,
// the built-in progress world, the saved state), and the readiness of the
// world it fills.
//
// It is its tracker's listener. When the important downloads are done (at
// once, inside finish(), for a world without any), importantReady installs the
// world, lets the scene tree resolve its names (lights' include lists), tells
// the host that the world is ready, requests an update and, when the page has
// already allowed them, starts the unimportant downloads. allComplete
// requests an update and tells the host that every download has finished.
#pragma once

#include "loader/world_stream_decoder.h"

namespace kwm::loader {

// What the plug-in instance hears of a world loaded through its decoder; both
// are called on the browser's thread with no lock held.
class WorldLoadListener {
 public:
  // The world has been installed and should be shown (it becomes the current
  // world; the decoder stays alive).
  virtual void worldReady(scene::World& world) = 0;
  // Every download of the world has finished. The host may release the
  // decoder from here: nothing of it is used after this call.
  virtual void worldComplete(scene::World& world) = 0;

 protected:
  ~WorldLoadListener() = default;
};

class HostWorldDecoder final : public WorldStreamDecoder, private scene::DownloadListener {
 public:
  // `installAtOnce` is for the built-in progress world, which is shown as soon
  // as it is decoded. `listener` may be null (the progress world needs none).
  HostWorldDecoder(scene::World& world, scene::DownloadTracker& tracker, bool installAtOnce,
                   WorldLoadListener* listener = nullptr,
                   const scene::ObjectFactory& factory = scene::objectFactory());
  ~HostWorldDecoder() override;

  // Stops the world's update thread (updates switched off first) when it runs,
  // installs, resets the world clock and starts the thread again when it ran.
  // Switching updates back on is the host's, when it switches worlds.
  void install() override;

 private:
  void importantReady() override;
  void allComplete() override;

  WorldLoadListener* listener_;
};

}  // namespace kwm::loader
