// SubWorldLoader: how a clipart reads the world file it downloads.
//
// The clipart lives in the scene model, but decoding a world file is the
// loader's, which sits above the scene model. So the scene model declares
// what it needs here and the loader implements it (loader/clipart_loader.h),
// installing its implementation once at module start. Without one, a clipart
// cannot load anything: its downloads end at once as failed.
//
// Everything here runs on the browser's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kwm::scene {

class Clipart;
class DownloadTracker;
class World;

// One load of a sub-world, from its first block to its install. It must go
// before the sub-world and the tracker it was made for; what it read and
// never installed goes with it.
class SubWorldLoad {
 public:
  virtual ~SubWorldLoad() = default;

  // One block of the file as it arrives; false when the file is bad, after
  // which every block is refused.
  virtual bool consume(const uint8_t* bytes, std::size_t count) = 0;
  // The file has ended. True when it was whole: the sub-world has been
  // installed and its downloads started. False: nothing was installed. Only
  // the first call does anything.
  virtual bool finish() = 0;
  // After a true finish: replaces the clipart's previous content by what it
  // adopts from the sub-world, under both worlds' locks. Only the first call
  // does anything.
  virtual void adopt() = 0;
};

class SubWorldLoader {
 public:
  // A load into `subWorld`, a fresh world made for `clipart`, whose
  // downloads register with `tracker` (the clipart's own). Null when no load
  // could be set up.
  virtual std::unique_ptr<SubWorldLoad> beginLoad(Clipart& clipart, World& subWorld,
                                                  DownloadTracker& tracker) = 0;

 protected:
  ~SubWorldLoader() = default;
};

// The process-wide loader; not owned. Set once at module start, before any
// world is read; null until then.
void setSubWorldLoader(SubWorldLoader* loader);
SubWorldLoader* subWorldLoader();

}  // namespace kwm::scene
