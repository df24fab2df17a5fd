// The root container of one loaded scene: its content, its locks and its update loop.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/wide_string.h"
#include "loop/locks.h"
#include "loop/update_thread.h"
#include "scene/animation.h"
#include "scene/download_tracker.h"
#include "scene/object_kind.h"
#include "scene/scene_node.h"
#include "scene/update_host.h"
#include "scene/world_object.h"

namespace kwm::scene {

class AnimationListener;
class Camera;
class DownloadHost;
class HostView;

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

  // The kind of the world record that ends a world file.
  static constexpr ObjectKind kind() { return ObjectKind::world; }

  plat::HANDLE lockHandle() const { return worldLock_; }

  // The world's handle and cached wrapper for scripts.
  PeerLink& peerLink() { return peerLink_; }

  // Set before the update thread starts; not owned. Without a host an update
  // still advances the world but delivers nothing and presents nothing.
  void setUpdateHost(UpdateHost* host) { host_ = host; }
  // Where animations raise their events; set with the host, not owned. Read
  // under the world lock.
  void setAnimationListener(AnimationListener* listener) { animationListener_ = listener; }
  AnimationListener* animationListener() const { return animationListener_; }
  // The view that shows the world (host_view.h); not owned, null for none.
  // Set with the update host.
  void setHostView(HostView* view) { hostView_ = view; }
  HostView* hostView() const { return hostView_; }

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
  // The same, for rates from scripts: false, and nothing changes, for a
  // negative rate.
  bool setMaxFrameRateChecked(float rate);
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

  // The lists, in index order; each owns its objects. Images are in loading
  // order, then in order of creation by scripts.
  std::vector<std::unique_ptr<WorldObject>>& images() { return images_; }
  std::vector<std::unique_ptr<WorldObject>>& materials() { return materials_; }
  std::vector<std::unique_ptr<Animation>>& animations() { return animations_; }
  // Strings read with the world record and written back; the scene model does
  // not use them.
  std::vector<WideString>& texts() { return texts_; }

  // Both roots are owned; a new root replaces (and releases) the old one.
  SceneNode* sceneRoot() const { return sceneRoot_.get(); }
  void setSceneRoot(std::unique_ptr<SceneNode> root) { sceneRoot_ = std::move(root); }
  SceneNode* backgroundRoot() const { return backgroundRoot_.get(); }
  void setBackgroundRoot(std::unique_ptr<SceneNode> root) { backgroundRoot_ = std::move(root); }

  // The camera the scene is drawn through: a node of the scene tree, not owned.
  // Only a node of the camera kind, or null, is taken; false otherwise and
  // nothing changes. It reads as null once the node is destroyed.
  bool setCurrentCamera(SceneNode* camera);
  SceneNode* currentCameraNode() const { return camera_.get(); }
  // As its own class; instantiated where Camera is complete.
  template <class C = Camera>
  C* currentCamera() const {
    return static_cast<C*>(camera_.get());
  }

  // Name lookups. Names are equal unit by unit (an empty name finds the first
  // unnamed object). The trees are searched depth first, each node before its
  // children and children in index order, so of two nodes with one name the
  // earlier in that order is found; the lists from index 0.
  SceneNode* findSceneNode(const WideString& name) const;
  SceneNode* findBackgroundNode(const WideString& name) const;
  // In the subtree at start, start included; null for a null start.
  static SceneNode* findNodeUnder(SceneNode* start, const WideString& name);
  // The scene tree in the same order, by object id.
  SceneNode* findSceneNodeById(int32_t id) const;
  WorldObject* findImage(const WideString& name) const;
  WorldObject* findMaterial(const WideString& name) const;
  Animation* findAnimation(const WideString& name) const;

  int imageCount() const { return static_cast<int>(images_.size()); }
  int materialCount() const { return static_cast<int>(materials_.size()); }
  int animationCount() const { return static_cast<int>(animations_.size()); }
  // Null for an index outside 0..count-1.
  WorldObject* image(int index) const;
  WorldObject* material(int index) const;
  Animation* animation(int index) const;

  // The pick at view pixel (x, y) through the host view: the hit record with
  // the node hit (null for a background hit or none), the point in world
  // space, the facet list and the texture coordinates. The record stays
  // empty (no node, distance 1e30) without a host view or when the view
  // does not show this world. UI thread.
  HitRecord fireRay(int16_t x, int16_t y);
  // The host view's size in pixels; 0 x 0 without one.
  int32_t viewWidth() const;
  int32_t viewHeight() const;

  // A global factor for level-of-detail distances, stored unchecked.
  float lodScale() const { return lodScale_; }
  void setLodScale(float scale) { lodScale_ = scale; }

  // Computed from the world record's payload when it is read; 0 for a world
  // never read. Renderers present only frames of the stamp they traversed.
  uint32_t contentStamp() const { return contentStamp_; }
  void setContentStamp(uint32_t stamp) { contentStamp_ = stamp; }
  // h = 0, then for i = 0..31: h = 2h OR byte[floor(i L / 32)] of the L
  // payload bytes; 0 for an empty payload.
  static uint32_t computeContentStamp(std::span<const uint8_t> payload);

  // The renderer feature word of the world record, for renderer selection.
  int32_t rendererFeatures() const { return rendererFeatures_; }
  void setRendererFeatures(int32_t features) { rendererFeatures_ = features; }

  // The source URL up to and including its last '/' or '\'; relative URLs of
  // the world's content resolve against it.
  const WideString& basePath() const { return basePath_; }
  // Sets the base path from the world's URL; a URL whose last separator is
  // missing or its first unit leaves the base path as it was.
  void setBasePathFromUrl(const WideString& url);

  // A new object of the kind through the ObjectFactory, named and attached to
  // this world; null for a kind without a constructor. Nothing is filed in the
  // lists.
  std::unique_ptr<WorldObject> createObject(ObjectKind kind, WideString name);

  // Copies animation `source` as `newName`, retargeted: each target's name has
  // the first occurrence of `find` replaced by `replace` (both empty: the name
  // as it is; only one empty: the target is skipped) and is looked up among
  // the materials (for a material target) or in the subtree at the scene node
  // named `startNode` (the scene root when empty). Channels with at least one
  // resolved target are copied with those targets, in the source's order.
  // 0: the copy joined the animation list; 1: no such source; 2: the new name
  // is taken; 3: the copy could not be made; 4: no target resolved (nothing
  // added). Defined with the animations (animation_apply.cpp).
  int applyAnimation(const WideString& source, const WideString& newName, const WideString& find,
                     const WideString& replace, const WideString& startNode);

  // The world's downloads; decides when a loaded world is shown. Browser's
  // thread only.
  DownloadTracker& downloadTracker() { return downloadTracker_; }
  // The plug-in instance's side of the downloads (download_host.h), through
  // which the world's content fetches by URL; not owned. Null where nothing
  // can be fetched: the content then stays without its files.
  void setDownloadHost(DownloadHost* host) { downloadHost_ = host; }
  DownloadHost* downloadHost() const { return downloadHost_; }

  // Releases all content, in order: the camera reference, the background tree,
  // the scene tree, the images (each detached first), the materials, the
  // animations and the texts. The lists end empty.
  void clear();

 private:
  plat::HANDLE worldLock_;
  PeerLink peerLink_;
  plat::HANDLE stateMutex_;

  ObjectRef<SceneNode> camera_;
  std::unique_ptr<SceneNode> backgroundRoot_;
  std::unique_ptr<SceneNode> sceneRoot_;
  std::vector<std::unique_ptr<WorldObject>> images_;
  std::vector<std::unique_ptr<WorldObject>> materials_;
  std::vector<std::unique_ptr<Animation>> animations_;
  std::vector<WideString> texts_;
  // Declared after the lists: the items in them leave it as they go.
  DownloadTracker downloadTracker_;

  UpdateHost* host_ = nullptr;
  DownloadHost* downloadHost_ = nullptr;
  AnimationListener* animationListener_ = nullptr;
  HostView* hostView_ = nullptr;

  // Guarded by the world lock.
  float maxFrameRate_ = 10.0f;
  // Deliberately not 1/maxFrameRate until the world record sets both.
  float timePerFrame_ = 1.0f;
  float timeLastUpdate_ = 0.0f;
  float lodScale_ = 1.0f;
  uint32_t contentStamp_ = 0;
  int32_t rendererFeatures_ = 0;
  WideString basePath_;

  // Guarded by the state mutex.
  UpdateFlags flags_;

  std::unique_ptr<loop::UpdateThread> updateThread_;
};

}  // namespace kwm::scene
