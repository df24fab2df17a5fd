// StreamRegistry: the browser streams of requested URLs that are open now,
// module-wide, so that a download can be cancelled and an instance can end
// its streams when it is destroyed.
//
// Every requested stream is registered, however many are open at once: a
// fixed number of slots would leave the streams beyond it uncancellable, open
// for good when their world is replaced. The registry grows with the streams
// and shrinks as they end.
//
// An entry keeps the stream's instance and notify data as they were when the
// stream opened. Lookups compare those and never read the NPStream, which the
// browser may have freed once it ended the stream. UI thread only, like every
// NPP function.
#pragma once

#include <vector>

#include "platform/npapi.h"

namespace kwm::host {

class StreamRegistry {
 public:
  // Registers the stream after every stream registered before it. False only
  // when memory runs out: the stream then stays unregistered (it still
  // delivers its data, but cannot be cancelled).
  bool add(NPP instance, NPStream* stream, void* notifyData);
  // Forgets the stream, if it is registered.
  void remove(const NPStream* stream);
  // Forgets the stream that carried this notify data: a request that ends is
  // forgotten even when its stream was never destroyed.
  void removeByNotifyData(const void* notifyData);
  // The registered stream of the instance that carries this notify data, the
  // latest registered first; null when there is none.
  NPStream* findByNotifyData(NPP instance, const void* notifyData) const;
  // Forgets every stream of the instance and returns them, the latest
  // registered first.
  std::vector<NPStream*> takeStreamsOf(NPP instance);

  int count() const { return static_cast<int>(entries_.size()); }
  // Forgets every stream (tests).
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    NPP instance = nullptr;
    NPStream* stream = nullptr;
    const void* notifyData = nullptr;
  };
  // In registration order.
  std::vector<Entry> entries_;
};

StreamRegistry& streamRegistry();

}  // namespace kwm::host
