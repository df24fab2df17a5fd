// WorldHost: the part of a plug-in instance that does not depend on the
// browser. It owns the world being shown, the world being loaded to replace it
// and the main-thread caller, and it is the world's UpdateHost.
//
// Its operations are virtual in the order of the instance's operation table;
// the number before each is its slot. Slots whose collaborators are not part
// of the module yet (renderer, listener dispatcher, world decoder, progress
// world, download manager, images) are added by those parts, and the steps of
// the operations below that need them are added with them. Everything here
// runs on the UI thread unless its comment says otherwise.
#pragma once

#include <cstdint>
#include <memory>

#include "core/color.h"
#include "loop/main_thread_caller.h"
#include "platform/types.h"
#include "scene/object_kind.h"
#include "scene/update_host.h"
#include "scene/world.h"

namespace kwm::host {

// The current cursor; owned when the module made it and must destroy it.
struct CursorHolder {
  plat::HCURSOR cursor = nullptr;
  bool owned = false;

  // Destroys an owned cursor; holds none afterwards.
  void release();
};

// The host's mouse state, as of the last mouse message. Keys: 1 Control,
// 2 Shift, 4 left, 8 right, 16 middle button.
struct MouseState {
  uint32_t keys = 0;
  int32_t x = -1;
  int32_t y = -1;
};

class WorldHost : public scene::UpdateHost {
 public:
  // Creates the main-thread caller, whose window belongs to the calling
  // thread: construct on the UI thread. No world until initialise().
  WorldHost();
  // A derived class runs shutdown() in its own destructor at the latest: a
  // world's update thread calls back into it (requestRepaint) until it stops.
  virtual ~WorldHost();

  WorldHost(const WorldHost&) = delete;
  WorldHost& operator=(const WorldHost&) = delete;

  // 0. On the update thread at the end of each world update: runs
  // requestRepaint() on the UI thread and returns when it has run. Holds no
  // lock while it waits.
  void frameRendered() override;
  // 1.
  virtual scene::World* currentWorld() const { return world_.get(); }
  // 2. Applies the world's renderer features, requests an update, marks the
  // world started.
  virtual void startWorld();
  // 3. Requests an update and marks the world complete.
  virtual void completeWorld();
  // 4. On the update thread: the `update` listener event with the time and the
  // mouse state. Nothing hears it until the listener dispatcher exists.
  void deliverUpdate(float t) override;
  // 19. On the update thread: the deferred listener events. None are deferred
  // until the listener dispatcher exists.
  void flushListenerEvents() override;
  // 23, 27.
  virtual bool isTransparent() const { return transparent_; }
  // 28. Stores the value and, while the world has not started, hides the
  // progress world's backdrop when it is true, so that the page shows through.
  virtual void setTransparent(bool transparent);
  // 29, 30.
  virtual bool saveStateEnabled() const { return saveState_; }
  virtual void setSaveState(bool saveState) { saveState_ = saveState; }
  // 31, 32. The expected size of the world file in bytes; 0 when unknown.
  virtual void applyDownloadSize(uint32_t bytes) { downloadSize_ = bytes; }
  virtual uint32_t getDownloadSize() const { return downloadSize_; }
  // 35. The world scripts see.
  virtual scene::World* scriptWorld() const { return world_.get(); }
  // 36.
  virtual bool isWorldStarted() const { return worldStarted_; }
  // 41. Stores the renderer feature flags in the current world.
  virtual void setRendererFeatures(int32_t features);
  // 42. The page allows the current world's unimportant downloads: its
  // tracker remembers that and starts them. Downloads held by scene nodes
  // (clipart) are to start first, under the world lock; the scene model has no
  // such nodes yet.
  virtual void startUnimportantDownloads();
  // 44. Creates the world this host shows first, with this host as its owner,
  // and applies the current transparent value. The byte count starts at 0.
  virtual void initialise();
  // 45. Marks the host as shutting down, stops the world's update thread, then
  // releases the world and the main-thread caller, in that order.
  virtual void shutdown();
  // 47. An empty world owned by this host.
  virtual std::unique_ptr<scene::World> createWorld();
  // 49. Asks the page to show the last rendered frame.
  virtual void requestRepaint() = 0;
  // 52, 54. The diffuse and ambient colour of the progress world's materials
  // "BackgroundMaterial" and "ForegroundMaterial", when the world has them.
  virtual void setProgressBackgroundColour(const ColorRGB& colour);
  virtual void setProgressForegroundColour(const ColorRGB& colour);
  // 53. Visibility 0 for the background node "Background".
  virtual void hideProgressBackground();
  // 55. Visibility 0 for the scene node "RootPosition".
  virtual void hideProgressRoot();

  // --- The world's listener: a download item became ready or complete ---
  //
  // `world` is the world reporting, `kind` its item's kind; the world file
  // itself is the item of kind world (255) and has no object. The world file
  // being ready starts the pending world in place of the current one
  // (replaceWorldByPending); its being complete completes the current world.
  // Only the pending world can start and only the started current world can
  // complete, so the progress world, which is installed at once into the first
  // world and reports both, starts and completes nothing. Any other item that
  // completes after the start asks the shown world for an update.
  void downloadItemReady(scene::World& world, scene::ObjectKind kind, scene::WorldObject* item);
  void downloadItemComplete(scene::World& world, scene::ObjectKind kind, scene::WorldObject* item);

  // Replaces the pending world by a new empty one from createWorld(), for the
  // world stream to fill. Any earlier pending world is released.
  scene::World* createPendingWorld();
  scene::World* pendingWorld() const { return pendingWorld_.get(); }

  // Makes the pending world current: stops the current world's update thread
  // if it runs, swaps under the current world's lock (a plain wait: no sent
  // message may re-enter here), releases the old world, restarts the new
  // world's clock at 0 and, if the old thread ran, enables the new world's
  // updates and starts its thread. False, and nothing changes, without a
  // pending world.
  bool replaceWorldByPending();

  bool isWorldCompleted() const { return worldCompleted_; }
  bool isShuttingDown() const { return shuttingDown_; }
  const MouseState& mouse() const { return mouse_; }
  CursorHolder& cursor() { return cursor_; }
  loop::MainThreadCaller* mainThreadCaller() const { return mainThreadCaller_.get(); }

 protected:
  // Releases the pending world, if one is still loading.
  void releasePendingWorld() { pendingWorld_.reset(); }

 private:
  MouseState mouse_;
  CursorHolder cursor_;
  std::unique_ptr<loop::MainThreadCaller> mainThreadCaller_;
  std::unique_ptr<scene::World> world_;
  bool worldStarted_ = false;
  bool worldCompleted_ = false;
  bool transparent_ = false;
  bool saveState_ = false;
  uint32_t downloadSize_ = 0;
  bool shuttingDown_ = false;
  std::unique_ptr<scene::World> pendingWorld_;
};

}  // namespace kwm::host
