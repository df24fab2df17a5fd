// AnimationStreamLoader: how a streamed animation reads the file it
// downloads.
//
// The animation lives in the scene model, but decoding its file is the
// loader's, which sits above the scene model (as for a clipart's sub-world,
// sub_world_loader.h). So the scene model declares what it needs here and the
// loader implements it (loader/animation_stream_decoder.h), installing its
// implementation once at module start. Without one, a streamed animation
// cannot load anything: its downloads end at once as failed.
//
// Everything here runs on the browser's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kwm::scene {

class AnimationURL;

// One pass over one animation file, from its first block to its end. It must
// go before the animation it fills.
class AnimationStreamLoad {
 public:
  virtual ~AnimationStreamLoad() = default;

  // One block of the file as it arrives; false when the file is bad, after
  // which every block is refused. What was read before stays in the
  // animation.
  virtual bool consume(const uint8_t* bytes, std::size_t count) = 0;
  // The file has ended: true when it was whole. Only the first call does
  // anything.
  virtual bool finish() = 0;
  // The world the animation belongs to has been installed: the targets whose
  // binding waited for the world's lists are bound now, and later channels
  // are bound as they arrive.
  virtual void bindDeferredTargets() = 0;
};

class AnimationStreamLoader {
 public:
  // A pass that fills `animation`, whose stream has just been reset. With
  // `bindAtOnce` the channels' targets are looked up in the animation's world
  // as each channel arrives; otherwise they wait for bindDeferredTargets.
  // Null when no pass could be set up.
  virtual std::unique_ptr<AnimationStreamLoad> beginLoad(AnimationURL& animation, bool bindAtOnce) = 0;

 protected:
  ~AnimationStreamLoader() = default;
};

// The process-wide loader; not owned. Set once at module start, before any
// world is read; null until then.
void setAnimationStreamLoader(AnimationStreamLoader* loader);
AnimationStreamLoader* animationStreamLoader();

}  // namespace kwm::scene
