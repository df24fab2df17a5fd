// WorldHost: the part of a plug-in instance that does not depend on the
// browser. It owns the world being shown, the world being loaded to replace it
// (each with its stream decoder and its side of the downloads), the
// main-thread caller and the download manager, and it is the worlds' UpdateHost
// and the listener of their decoders.
//
// Its operations are virtual, so that the browser-dependent instance
// (PluginInstance) can add its own part to single steps. Operations whose
// collaborators are not part of the module yet (the listener dispatcher,
// stopping images) are added with those parts, as are the steps of the
// operations below that need them.
// Everything here runs on the UI thread unless its comment says otherwise.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/color.h"
#include "device/device_platform.h"
#include "download_manager.h"
#include "listener_events.h"
#include "loader/host_world_decoder.h"
#include "loader/progress_world.h"
#include "loop/main_thread_caller.h"
#include "platform/types.h"
#include "renderer/renderer.h"
#include "renderer/view_override.h"
#include "scene/animation_events.h"
#include "scene/download_host.h"
#include "scene/host_view.h"
#include "scene/object_kind.h"
#include "scene/update_host.h"
#include "scene/world.h"

namespace kwm::host {

class WorldHost;

// The current cursor; owned when the module made it and must destroy it.
// WorldHost::holdCursor replaces it.
struct CursorHolder {
  plat::HCURSOR cursor = nullptr;
  bool owned = false;

  // Destroys an owned cursor; holds none afterwards.
  void release();
};

// The host's mouse state, as of the last mouse message. Keys: 1 Control,
// 2 Shift, 4 left, 8 right, 16 middle button; x and y 16-bit values in the
// plug-in's pixels (see ListenerEvents::mouse), -1 before the first message.
struct MouseState {
  uint32_t keys = 0;
  int32_t x = -1;
  int32_t y = -1;
  bool operator==(const MouseState&) const = default;
};

// One world's side of the downloads: the DownloadHost its content fetches
// through. It files the world's downloads with the instance's manager under
// its own group, so that the world's replacement stops exactly them, and
// passes the items' reports to the host with the world they belong to.
class WorldDownloads final : public scene::DownloadHost {
 public:
  WorldDownloads(WorldHost& host, scene::World& world) : host_(host), world_(world) {}

  bool startDownload(const WideString& url, scene::DownloadClient& client, scene::DownloadSinkKind kind,
                     const WideString& base) override;
  void cancelDownload(scene::DownloadClient& client) override;
  void forgetDownload(scene::DownloadClient& client) override;
  bool worldStarted() const override;
  void addProgressBytes(uint32_t count) override;
  void downloadReady(scene::WorldObject& item, int32_t status) override;
  void downloadComplete(scene::WorldObject& item, int32_t status) override;
  // Any thread: straight to the listener events, which post it.
  void videoEvent(scene::WorldObject& video, VideoEvent event) override;

 private:
  WorldHost& host_;
  scene::World& world_;
};

// A world as the host holds it. Destroyed decoder first (it must go before
// its world), then the world, then its download side, which the world's
// content still calls while it is released.
struct HostedWorld {
  std::unique_ptr<WorldDownloads> downloads;
  std::unique_ptr<scene::World> world;
  std::unique_ptr<loader::HostWorldDecoder> decoder;

  HostedWorld() = default;
  HostedWorld(HostedWorld&&) = default;
  HostedWorld& operator=(HostedWorld&& other) noexcept;
  ~HostedWorld() { reset(); }

  // Releases decoder, world and download side, in that order.
  void reset();
  explicit operator bool() const { return world != nullptr; }
};

class WorldHost : public scene::UpdateHost,
                  public scene::HostView,
                  private scene::AnimationListener,
                  private loader::WorldLoadListener {
 public:
  // Creates the main-thread caller, whose window belongs to the calling
  // thread (construct on the UI thread), and the download manager. No world
  // until initialise().
  WorldHost();
  // A derived class runs shutdown() in its own destructor at the latest: a
  // world's update thread calls back into it (requestRepaint) until it stops.
  virtual ~WorldHost();

  WorldHost(const WorldHost&) = delete;
  WorldHost& operator=(const WorldHost&) = delete;

  // On the update thread at the end of each world update: under the world
  // lock the renderer renders one frame, then requestRepaint() runs on the UI
  // thread and this returns when it has run. Holds no lock while it waits.
  void frameRendered() override;
  virtual scene::World* currentWorld() const { return current_.world.get(); }
  // Applies the world's renderer features, requests an update, marks the
  // world started, delivers worldStart.
  virtual void startWorld();
  // Releases the world's decoder (its file is complete), requests an
  // update, marks the world complete, delivers worldComplete.
  virtual void completeWorld();
  // On the update thread: the `update` listener event with the time and the
  // last mouse state (0, 0, 0 before the first mouse message).
  void deliverUpdate(float t) override;
  // A mouse message of the plug-in window: stores keys, x and y as the
  // mouse state, then raises the listener event (wheelDelta only for the wheel).
  virtual void deliverMouseEvent(MouseEvent event, uint32_t keys, int32_t x, int32_t y, int32_t wheelDelta);
  // To the listener events, when set.
  virtual void deliverDownloadReady(scene::WorldObject& item, int32_t status);
  virtual void deliverDownloadComplete(scene::WorldObject& item, int32_t status);
  // From any thread; the listener events post it to the window thread.
  void deliverVideoEvent(scene::WorldObject& video, scene::DownloadHost::VideoEvent event);
  // On the update thread: the animation events kept since the last frame go
  // to the listener events.
  void flushListenerEvents() override;
  // For the current world, to the listener events when set.
  virtual void deliverWorldStart();
  virtual void deliverWorldStop();
  virtual void deliverWorldComplete();
  virtual bool isTransparent() const { return transparent_; }
  // The renderer of the shown world, or null.
  virtual renderer::Renderer* renderer() const { return renderer_.get(); }
  // The renderer's size in pixels; 0 without a renderer.
  virtual int32_t rendererHeight() const { return renderer_ ? renderer_->height() : 0; }
  virtual int32_t rendererWidth() const { return renderer_ ? renderer_->width() : 0; }
  // The worlds' view (scene::HostView): the renderer's size, and its pick for
  // the world it draws; a world it does not draw picks nothing.
  int32_t viewWidth() const override { return rendererWidth(); }
  int32_t viewHeight() const override { return rendererHeight(); }
  bool pickInView(scene::World& world, int32_t x, int32_t y, scene::HitRecord& hit) override;
  // Stores the value, passes it to the renderer and, while the world has
  // not started, hides the progress world's backdrop when it is true, so that
  // the page shows through.
  virtual void setTransparent(bool transparent);
  // The renderer's antialiasing and dithering where given (the embed's
  // parameters); not an operation of the table.
  void setRendererQuality(std::optional<bool> antialiased, std::optional<bool> dithered);
  // The view the host's user sets in place of the world camera's (none: the
  // camera's own). It holds for the page's world once that has started, not
  // for the progress world, and a new frame is asked for.
  void setViewOverride(const std::optional<renderer::ViewOverride>& view);
  const std::optional<renderer::ViewOverride>& viewOverride() const { return viewOverride_; }
  virtual bool saveStateEnabled() const { return saveState_; }
  virtual void setSaveState(bool saveState) { saveState_ = saveState; }
  // The expected size of the world file in bytes; when it is not 0 the
  // progress world shows its bar.
  virtual void applyDownloadSize(uint32_t bytes);
  virtual uint32_t getDownloadSize() const { return downloadSize_; }
  // With a download size, the progress world's bar moves to the received
  // byte count.
  virtual void updateDownloadProgress();
  // The progress world shows its error display. Once the progress world
  // has been replaced there is none to show.
  virtual void showDownloadError();
  // The world scripts see.
  virtual scene::World* scriptWorld() const { return current_.world.get(); }
  virtual bool isWorldStarted() const { return worldStarted_; }
  // The standard cursor of that type (0 arrow, 1 hourglass, 2 pointing
  // hand, 3 grabbing hand; standard_cursors.h), not owned, shown at once; any
  // other type holds none, so that the window's own cursor shows from the next
  // WM_SETCURSOR on.
  virtual void setMouseCursor(int32_t type);
  // A cursor cut from frame `frame` of the current world's image of that
  // name with the hot spot in the frame's pixels (images/image_cursor.h), held
  // as owned and shown at once. Answers 0, or the image code's error (-1 no
  // such image, -2 not yet downloaded, -3 frame, -4 and -5 hot spot, -6 the
  // platform made none), and then the current cursor stays.
  virtual int32_t setCustomMouseCursor(const WideString& imageName, int32_t frame, int32_t hotspotX,
                                       int32_t hotspotY);
  // The current world's requested renderer feature flags (not what the
  // renderer offers); 0 without a renderer.
  virtual int32_t getRendererFeatures() const;
  // Stores the flags as the current world's requested word and replaces the
  // renderer when the request wants the other kind: a software request always
  // gets the software renderer; a device request gets a device renderer only
  // when it offers every required feature, else the current renderer stays
  // (with the request still stored). The swap happens under the world lock
  // with the world's updates disabled; the new renderer takes the old one's
  // settings, size and presentation surface.
  virtual void setRendererFeatures(int32_t features);
  // A feature word the embed asks for (its "RendererFeatures" parameter),
  // applied whenever a world starts, after the world's own word.
  void setEmbedRendererFeatures(uint32_t features) { embedRendererFeatures_ = features; }
  // What makes the platform object of a new device renderer; unset: the
  // OpenGL device.
  void setDevicePlatformFactory(device::DevicePlatformFactory factory) {
    deviceFactory_ = std::move(factory);
  }
  // The page allows the current world's unimportant downloads: its
  // tracker remembers that and starts them. Downloads held by scene nodes
  // (clipart) are to start first, under the world lock; the scene model has no
  // such nodes yet.
  virtual void startUnimportantDownloads();
  // Creates the world this host shows first, with this host as its owner,
  // and the default software renderer for it (on this thread, which then owns
  // the renderer's hidden window), applies the current transparent value, loads the built-in progress world
  // into it from the module's resources (when the module has them, see
  // host_state.h), starts the byte count at 0 and attaches a decoder to it.
  virtual void initialise();
  // Marks the host as shutting down, delivers worldStop, stops the world's
  // update thread, then destroys the renderer and releases the world and the
  // main-thread caller, in that order.
  virtual void shutdown();
  // An empty world owned by this host, which hears its animations' events.
  virtual std::unique_ptr<scene::World> createWorld();
  // With 1, a device renderer made from the current one (its settings and
  // size) on the device platform (setDevicePlatformFactory); any other kind,
  // or no current renderer, none.
  virtual std::unique_ptr<renderer::Renderer> createRenderer(int32_t kind);
  // The renderer that draws was replaced by one of the other kind.
  virtual void rendererReplaced() {}
  // Asks the page to show the last rendered frame.
  virtual void requestRepaint() = 0;
  // World stream bytes: counted for the progress bar while the world has
  // not started, then given to the pending world's decoder; a decoder that
  // refuses them shows the error display. Nothing without a pending world.
  virtual void streamData(const uint8_t* bytes, std::size_t count);
  // The world stream has ended: the pending world's decoder finishes,
  // which shows the world when it is complete and has no important downloads
  // left; a stream that did not end well shows the error display.
  virtual void streamEnd();
  // The diffuse and ambient colour of the progress world's materials
  // "BackgroundMaterial" and "ForegroundMaterial", when the world has them.
  virtual void setProgressBackgroundColour(const ColorRGB& colour);
  virtual void setProgressForegroundColour(const ColorRGB& colour);
  // Visibility 0 for the background node "Background".
  virtual void hideProgressBackground();
  // Visibility 0 for the scene node "RootPosition".
  virtual void hideProgressRoot();

  // --- The worlds' reports: a download item became ready or complete ---
  //
  // `world` is the world reporting, `kind` its item's kind; the world file
  // itself is the item of kind world (255) and has no object. The world file
  // being ready starts the pending world in place of the current one
  // (replaceWorldByPending); its being complete completes the current world.
  // Only the pending world can start and only the started current world can
  // complete, so the progress world, which is installed at once into the first
  // world and reports both, starts and completes nothing. Any other item is
  // reported to the listener events once the host has started; one that
  // completes also asks the shown world for an update.
  void downloadItemReady(scene::World& world, scene::ObjectKind kind, scene::WorldObject* item,
                         int32_t status = 0);
  void downloadItemComplete(scene::World& world, scene::ObjectKind kind, scene::WorldObject* item,
                            int32_t status = 0);

  // Replaces the pending world by a new empty one from createWorld(), with a
  // decoder attached, for the world stream to fill. Any earlier pending world
  // is released.
  scene::World* createPendingWorld();
  scene::World* pendingWorld() const { return pending_.world.get(); }
  loader::HostWorldDecoder* pendingDecoder() const { return pending_.decoder.get(); }
  loader::HostWorldDecoder* currentDecoder() const { return current_.decoder.get(); }
  // Counts the pending worlds made so far, so that a world stream can tell
  // whether the pending world is still the one it opened.
  uint32_t pendingGeneration() const { return pendingGeneration_; }

  // Makes the pending world current: stops the current world's update thread
  // if it runs, swaps under the current world's lock (a plain wait: no sent
  // message may re-enter here), stops the old world's downloads, releases the
  // old world with its decoder, attaches the renderer to the new world,
  // restarts the new world's clock at 0 and, if
  // the old thread ran, enables the new world's updates and starts its thread.
  // False, and nothing changes, without a pending world.
  bool replaceWorldByPending();

  // Where the listener events go; not owned, null for nowhere. Set on the UI
  // thread; the update thread reads it for the update event, so a listener
  // replaced while that thread runs may still hear an update() that began
  // before, and must live until the instance's update thread has stopped.
  void setListenerEvents(ListenerEvents* events) { events_.store(events, std::memory_order_release); }
  // Adds to the received-byte count and moves the bar, while the world has not
  // started.
  void addProgressBytes(uint32_t count);

  DownloadManager* downloadManager() const { return downloadManager_.get(); }
  bool isWorldCompleted() const { return worldCompleted_; }
  bool isShuttingDown() const { return shuttingDown_; }
  // The last mouse state; any thread.
  MouseState mouse() const;
  CursorHolder& cursor() { return cursor_; }
  // Puts the cursor into the holder (owned or not) and, when there is one,
  // shows it with SetCursor; then destroys the owned cursor it replaced.
  void holdCursor(plat::HCURSOR cursor, bool owned);
  loop::MainThreadCaller* mainThreadCaller() const { return mainThreadCaller_.get(); }

 protected:
  // Releases the pending world, if one is still loading.
  void releasePendingWorld() { pending_.reset(); }
  // Destroys the download manager; every world goes before it, since their
  // content cancels its downloads as it is released.
  void destroyDownloadManager() { downloadManager_.reset(); }

 private:
  // The worlds' animations (scene::AnimationListener), under the world lock:
  // passed on to the listener events, which keep them for the next flush.
  void animationStart(scene::Animation& animation) override;
  void animationStop(scene::Animation& animation) override;
  void animationLoop(scene::Animation& animation) override;
  void animationOverrun(scene::AnimationURL& animation) override;
  void animationEvent(scene::Animation& animation, const WideString& name) override;

  // The decoder's reports (loader::WorldLoadListener).
  void worldReady(scene::World& world) override;
  void worldComplete(scene::World& world) override;

  // A world from createWorld() with its download side.
  HostedWorld makeHostedWorld();
  // Under the world lock with updates disabled: releases the world's decoder
  // and attaches a new one.
  void attachDecoder(HostedWorld& hosted, bool installAtOnce);

  // Written on the UI thread, read by the update thread's deliverUpdate.
  mutable std::mutex mouseMutex_;
  MouseState mouse_;
  bool mouseSeen_ = false;
  CursorHolder cursor_;
  std::unique_ptr<loop::MainThreadCaller> mainThreadCaller_;
  // Before the worlds: their content reaches it while they are released.
  std::unique_ptr<DownloadManager> downloadManager_;
  HostedWorld current_;
  // Draws current_; goes before it.
  std::unique_ptr<renderer::Renderer> renderer_;
  std::optional<renderer::ViewOverride> viewOverride_;
  std::optional<uint32_t> embedRendererFeatures_;
  device::DevicePlatformFactory deviceFactory_;
  // Gives the renderer the override once the page's world has started;
  // false before.
  bool applyViewOverride();
  // The bar and error display of the first world, while it is shown.
  std::unique_ptr<loader::ProgressDisplay> progress_;
  bool worldStarted_ = false;
  bool worldCompleted_ = false;
  bool transparent_ = false;
  bool saveState_ = false;
  uint32_t downloadSize_ = 0;
  bool shuttingDown_ = false;
  HostedWorld pending_;
  uint32_t pendingGeneration_ = 0;
  // The listener, for the UI thread's events (where it is set).
  ListenerEvents* listenerEvents() const { return events_.load(std::memory_order_relaxed); }

  std::atomic<ListenerEvents*> events_{nullptr};
  bool eventsEnabled_ = false;
};

}  // namespace kwm::host
