// Clipart (kind 58): a group node that loads a world file from a URL and
// adopts its content.
//
// The clipart is its own download item (the containing world's tracker
// starts it, or a script does through setURL) and a streamed download client:
// each block goes straight into the decoder of a sub-world, a fresh World made
// for this load that shares the containing world's download host, has the
// clipart's own tracker, and takes its base path from the clipart file's own
// URL (so the content's relative URLs name files beside that file). When the file has ended the loader
// installs the sub-world and hands its content over (sub_world_loader.h): the
// children of the sub-world's top-level general transforms become the
// clipart's children, and its images, materials and animations join the
// containing world's lists. The clipart remembers what it added so that a new
// URL, or its own release, takes exactly that out again.
//
//   no URL --start/setURL--> loading --file installed--> content adopted
//                              ^  \--bad or failed file--> (previous content kept)
//                              '---------- start/setURL ----------'
//
// Everything here runs on the browser's thread; the content operations are
// called under the containing world's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/wide_string.h"
#include "scene/animation.h"
#include "scene/download_host.h"
#include "scene/download_tracker.h"
#include "scene/group_node.h"
#include "scene/sub_world_loader.h"
#include "scene/world_object.h"

namespace kwm::scene {

class World;

class Clipart final : public GroupNode,
                      public DownloadItem,
                      private DownloadClient,
                      private DownloadListener {
 public:
  Clipart();
  // Cancels its transfers (its own and those of the sub-world's downloads) and
  // takes its adopted images, materials and animations out of the containing
  // world, releasing them; the children go with the group.
  ~Clipart() override;

  ObjectKind kind() const override { return ObjectKind::clipart; }

  // With both fields read, the clipart registers with the loading world's
  // tracker and queues a post-install action: a sub-world that arrives before
  // the loading world is installed (an important clipart holds that install
  // back) is adopted only once it is.
  void visitFields(PayloadFields& v) override;

  // Scripting (under the world lock): drops the adopted content, stores the
  // URL and starts loading it at once, a download the tracker does not count
  // and that moves no progress display. When the tracker was waiting for a
  // transfer in flight, the clipart reports to it as finished first, so the
  // world still becomes complete. False when the download could not be
  // started.
  bool setURL(WideString url);
  // The content of the last load sits in the clipart.
  bool isAvailable() const { return available_; }

  // --- DownloadItem ---
  // Makes a fresh sub-world (dropping an earlier one) and requests the URL,
  // resolved against the containing world's base path when it is relative.
  // Counted in the progress display when the clipart is important.
  void startDownload() override;
  // Drops the transfer in flight with its sub-world and decoder, and the
  // transfers of the sub-world's downloads; nothing is reported. Adopted
  // content stays.
  void releaseDownload() override;
  bool ready() const override { return available_; }
  bool available() const override { return available_; }

  // --- Content, for the loader's install (under the containing world's lock) ---

  // The world of the load in flight or of the last load; null before the first.
  World* subWorld() const { return subWorld_.get(); }
  // The tracker of the sub-world's downloads; its listener is the clipart.
  DownloadTracker& subWorldTracker() { return subTracker_; }

  // Releases the children (last to first) and takes the adopted images,
  // materials and animations out of the containing world's lists, releasing
  // them; the clipart is unavailable afterwards.
  void dropAdoptedContent();
  // Appends the node as the clipart's last child; it and its subtree now
  // belong to the containing world. False (and the node is released) when
  // the group refuses it, among others a subtree that would nest the
  // containing tree deeper than kMaxTreeDepth at the clipart's place (the rest
  // of the content is adopted as usual).
  bool adoptChild(std::unique_ptr<SceneNode> node);
  // Append the object to the containing world's list, attached to that world,
  // and remember it. With no containing world the object is released.
  void adoptImage(std::unique_ptr<WorldObject> image);
  void adoptMaterial(std::unique_ptr<WorldObject> material);
  void adoptAnimation(std::unique_ptr<Animation> animation);
  // What was adopted and is still alive, in adoption order.
  std::vector<WorldObject*> adoptedImages() const { return live(images_); }
  std::vector<WorldObject*> adoptedMaterials() const { return live(materials_); }
  std::vector<WorldObject*> adoptedAnimations() const { return live(animations_); }

  // A transfer is in flight (tests).
  bool transferInFlight() const { return inFlight_; }

 protected:
  // The important flag and the URL; content and downloads are not copied.
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  // --- DownloadClient ---
  bool beginReceive() override;
  bool receive(const uint8_t* bytes, std::size_t count) override;
  void endReceive(bool success) override;

  // --- DownloadListener: the sub-world's downloads ---
  // An image or animation of the content finished: the containing world
  // shows it at its next update.
  void importantReady() override;
  void allComplete() override;

  bool beginTransfer(DownloadTracker* reportTo, bool counted);
  // The end of a transfer: `installed` says whether the content is in place.
  void finishTransfer(DownloadHost* host, DownloadTracker* tracker, bool installed);
  void dropManagerEntry();
  // The load and its world, the load first (it must go before its world).
  void dropLoad();
  void requestContainingUpdate() const;
  // The installed sub-world's content into the clipart.
  void adoptLoaded();
  // The post-install action of the world file the clipart was read from.
  void containingInstalled();

  static std::vector<WorldObject*> live(const std::vector<ObjectRef<WorldObject>>& list);

  bool available_ = false;
  // The world file the clipart came from is still being loaded: its install
  // will clear the containing world's lists, so content that arrives before
  // then waits for it (adoptPending_) rather than being cleared away with them.
  bool awaitingContainingInstall_ = false;
  bool adoptPending_ = false;
  // Declared before the sub-world: the sub-world's items leave it as they go.
  DownloadTracker subTracker_;
  std::unique_ptr<World> subWorld_;
  // Declared after the sub-world, so that it goes first.
  std::unique_ptr<SubWorldLoad> load_;

  std::vector<ObjectRef<WorldObject>> images_;
  std::vector<ObjectRef<WorldObject>> materials_;
  std::vector<ObjectRef<WorldObject>> animations_;

  // As for ImageURL: the host whose manager holds an entry for this client
  // (from a successful start until a success is forgotten or the entry is
  // cancelled), the host of the transfer in flight, and the tracker it
  // reports to (null for setURL's).
  DownloadHost* entryHost_ = nullptr;
  DownloadHost* transferHost_ = nullptr;
  DownloadTracker* reportTo_ = nullptr;
  bool inFlight_ = false;
  bool counted_ = false;
};

}  // namespace kwm::scene
