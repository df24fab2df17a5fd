// The root container of one loaded scene: its content, its locks and its update loop.
#pragma once

#include <memory>
#include <vector>

#include "loop/locks.h"
#include "loop/update_thread.h"
#include "scene/animation.h"
#include "scene/scene_node.h"
#include "scene/update_host.h"

namespace kwm::scene {

// The update flags, read together under the state mutex.
struct UpdateFlags {
  bool updateAgain = false;
  bool updatePending = false;
  bool frameReady = false;
  bool updating = false;
  bool updatesDisabled = false;

  bool operator==(const UpdateFlags&) const = default;
};

// Two mutexes guard a world. The world lock (lockHandle()) guards its content
// and timing fields; take it with a loop::WorldLock. The state mutex guards only
// the update flags and is taken by the operations below themselves. A thread may
// take the state mutex while holding the world lock, never the reverse.
class World final : public loop::UpdateTarget {
 public:
  // Starts the clock; the update thread is created but not started.
  World();
  // Stops the update thread, releases the content and closes both mutexes.
  ~World();

  World(const World&) = delete;
  World& operator=(const World&) = delete;

  plat::HANDLE lockHandle() const { return worldLock_; }

  // Set before the update thread starts; not owned. Without a host an update
  // still advances the world but delivers nothing and presents nothing.
  void setUpdateHost(UpdateHost* host) { host_ = host; }

  // --- Update flags (each takes the state mutex) ---

  // Asks for an update; a request during an update leads to exactly one more,
  // paced by the frame timer. Any thread.
  void requestUpdate() override;
  // The UI thread has presented the last frame.
  void frameConsumed();
  bool wantsAnotherUpdate() override;
  // Disabling stops further updates at once; enabling requests one update.
  void setUpdatesDisabled(bool disabled);
  bool updatesDisabled();
  UpdateFlags updateFlags();

  // One update; only the world's own update thread calls it.
  void update() override;

  // --- Timing (the caller holds the world lock, except for time()) ---

  float maxFrameRate() const { return maxFrameRate_; }
  // Stores the rate; the time per frame becomes 1/rate above 0.01 frames per
  // second, else 0 (no limit). Rejecting a negative rate is the caller's part.
  void setMaxFrameRate(float rate);
  // These two also serve the update thread, which holds no lock: they take the
  // (re-entrant) world lock themselves.
  float timePerFrame() override;
  float timeLastUpdate() override;
  // Sets the time of the last update and the clock back to 0; takes the world lock.
  void resetClock();
  // The world clock's reading in seconds; no lock.
  float time() const { return updateThread_->frameTimer().elapsed(); }

  loop::UpdateThread& updateThread() { return *updateThread_; }

  // --- Content (the caller holds the world lock) ---

  // In list order; the list owns them.
  std::vector<std::unique_ptr<Animation>>& animations() { return animations_; }
  SceneNode* sceneRoot() const { return sceneRoot_.get(); }
  void setSceneRoot(std::unique_ptr<SceneNode> root) { sceneRoot_ = std::move(root); }

 private:
  plat::HANDLE worldLock_;
  plat::HANDLE stateMutex_;

  std::unique_ptr<SceneNode> sceneRoot_;
  std::vector<std::unique_ptr<Animation>> animations_;

  UpdateHost* host_ = nullptr;

  // Guarded by the world lock.
  float maxFrameRate_ = 10.0f;
  // Deliberately not 1/maxFrameRate until the world record sets both.
  float timePerFrame_ = 1.0f;
  float timeLastUpdate_ = 0.0f;

  // Guarded by the state mutex.
  UpdateFlags flags_;

  std::unique_ptr<loop::UpdateThread> updateThread_;
};

}  // namespace kwm::scene
