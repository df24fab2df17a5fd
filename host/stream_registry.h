// StreamRegistry: the browser streams of requested URLs that are open now, in
// 8 module-wide slots, so that a download can be cancelled and an instance can
// end its streams when it is destroyed.
//
// A slot keeps the stream's instance and notify data as they were when the
// stream opened. Lookups compare those and never read the NPStream, which the
// browser may have freed once it ended the stream. UI thread only, like every
// NPP function.
#pragma once

#include <array>
#include <vector>

#include "platform/npapi.h"

namespace kwm::host {

class StreamRegistry {
 public:
  static constexpr int kSlots = 8;

  // Takes the first free slot, searching from the last one down. False when
  // every slot is taken: the stream stays unregistered (it still delivers its
  // data, but cannot be cancelled).
  bool add(NPP instance, NPStream* stream, void* notifyData);
  // Frees the stream's slot, if it has one.
  void remove(const NPStream* stream);
  // Frees the slot of the stream that carried this notify data: a request
  // that ends is forgotten even when its stream was never destroyed.
  void removeByNotifyData(const void* notifyData);
  // The registered stream of the instance that carries this notify data,
  // searched from the last slot down; null when there is none.
  NPStream* findByNotifyData(NPP instance, const void* notifyData) const;
  // Frees every slot of the instance and returns their streams, last slot
  // first.
  std::vector<NPStream*> takeStreamsOf(NPP instance);

  int count() const;
  // Empties every slot (tests).
  void clear() { slots_ = {}; }

 private:
  struct Slot {
    NPP instance = nullptr;
    NPStream* stream = nullptr;
    const void* notifyData = nullptr;
  };
  std::array<Slot, kSlots> slots_{};
};

StreamRegistry& streamRegistry();

}  // namespace kwm::host
