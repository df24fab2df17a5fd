// The browser stand-in: hosts the plug-in module as a browser would.
//
// It loads the module with dlopen and reaches it only through the exported
// entry points and the plug-in table; it plays the browser's side of pages,
// embeds, windows, events and streams; and it records every call in both
// directions (trace.h).
//
// The thread that creates the Browser is its UI thread. Every plug-in
// function is called there, and every public operation here must be called
// there too. Nothing runs unless that thread pumps: pump() does what is ready,
// runUntil() and runFor() pump and wait on the platform's message queue, so a
// test or an app drives the module without sleeping. Only one Browser may exist
// at a time, as a process has one browser for a loaded module.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/java.h"
#include "browser/observer.h"
#include "browser/origin.h"
#include "browser/page.h"
#include "browser/stream_source.h"
#include "browser/trace.h"
#include "platform/npapi.h"
#include "platform/types.h"

namespace kwm::browser {

struct BrowserOptions {
  // The NPAPI minor version the stand-in claims (its major version is 0).
  uint8_t npapiMinor = NP_VERSION_MINOR;
  std::string userAgent = "kwm22-browser/0.1";
  // Bytes read from a local file per chunk.
  size_t fileChunkSize = 64 * 1024;
  // An http(s) transfer that brings no byte for this many seconds, before its
  // answer or within its body, ends as NPRES_NETWORK_ERR, as a browser gives
  // up on a server gone quiet. 0: no limit.
  uint32_t stallSeconds = 30;
  // The browser's Java (browser/java.h); none by default.
  JavaOptions java;
};

class ModuleLoader;
class PluginCalls;

class Browser {
 public:
  explicit Browser(BrowserOptions options = {});
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // dlopen, NP_GetEntryPoints and NP_Initialize with the stand-in's table.
  // False (with error()) when the library, an entry point or a call fails.
  bool loadModule(const std::string& path);
  // Closes every page, then NP_Shutdown and dlclose.
  void unloadModule();
  bool moduleLoaded() const;
  const std::string& error() const { return error_; }
  // The table the module filled.
  const NPPluginFuncs& pluginFuncs() const;
  const NPNetscapeFuncs& browserFuncs() const { return netscapeFuncs_; }

  Page* openPage(const std::string& url, PageOptions options = {});
  // Destroys the page's embeds (keeping what they save) and its window.
  void closePage(Page* page);
  const std::vector<std::unique_ptr<Page>>& pages() const { return pages_; }

  // The next request for url (after resolution) is answered by source instead
  // of the file system or the network. A URL that was scripted and has no
  // sources left fails, so a test never reaches the network by accident.
  void serveScripted(const std::string& url, std::shared_ptr<ScriptedSource> source);

  // Delivers what is ready now: stream events, coalesced paint events and the
  // queued window messages. True when it did anything.
  bool pump();
  // Pumps and waits on the message queue until done() holds; false when the
  // real-time timeout passes first.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Pumps until the module's threads are idle (plat::waitForThreadsIdle) and a
  // pump finds nothing left to do: every update in flight has rendered, its
  // frame has been painted, and nothing more happens until the clock moves, a
  // source brings data or the page acts. Streams advance in lockstep with the
  // module: one source event (an open, a chunk, an end) at a time, each only
  // once the threads are idle, so what the module makes of a stream does not
  // depend on where its update thread happened to be. It waits on the threads'
  // states, never for a quiet period, so how busy the machine is does not
  // change where it stops. False when the real-time limit passes first (a
  // module that keeps working).
  bool settle(std::chrono::milliseconds limit);
  // Runs the loop for ms milliseconds of the platform clock. On the virtual
  // clock, time is stepped from one armed timer to the next with a pump at
  // each step; on the real clock it waits in real time.
  void runFor(uint32_t ms);

  Trace& trace() { return trace_; }
  const Trace& trace() const { return trace_; }
  // Observers hear every event of observer.h, in the order they were added;
  // the trace is the first. Not owned: remove one before it goes away.
  void addObserver(BrowserObserver* observer);
  void removeObserver(BrowserObserver* observer);
  // Hands an event to every observer; for the stand-in's own parts.
  template <typename Event>
  void notifyObservers(const Event& event) {
    for (size_t i = 0; i < observers_.size(); ++i) event(*observers_[i]);
  }
  // Blocks from NPN_MemAlloc not yet given back.
  size_t liveAllocations() const;
  bool onUiThread() const;
  const BrowserOptions& options() const { return options_; }

  // Saved data kept for (page URL, embed ordinal), in bytes; empty when none.
  std::vector<uint8_t> savedDataFor(const std::string& pageUrl, int ordinal) const;

 private:
  friend class Page;
  friend class Embed;
  friend struct NetscapeEntry;

  // The module's calls, after their instance has been looked up.
  Embed* embedFor(NPP instance) const;
  // The live embed whose child window this is.
  Embed* embedWithChild(plat::HWND window) const;
  void wake();
  void armRetry();
  // How much stream work one round of the loop does.
  enum class StreamWork { All, OneEvent, None };
  bool pumpOnce(StreamWork streams = StreamWork::All);
  bool serviceStreams(StreamWork streams);
  bool deliverPaints();
  void startRequest(Embed& embed, const std::string& requested, bool notify, void* notifyData);
  std::shared_ptr<StreamSource> sourceFor(const Resolution& resolution, std::string* why);

  // Allocator behind NPN_MemAlloc and NPN_MemFree: the stand-in knows its own
  // blocks, so it frees only what it handed out and can take back saved data
  // the module left behind.
  // Each block carries a serial number, so a block freed and another given out
  // at the same address are told apart.
  void* memAlloc(uint32_t size);
  bool memFree(void* block);
  // The serial of the block at that address if it is one of ours with at least
  // atLeast bytes.
  std::optional<uint64_t> blockSerial(const void* block, size_t atLeast = 0) const;

  // Saved data from NPP_Destroy, handed to the next NPP_New of the same page.
  void keepSavedData(const std::string& pageUrl, int ordinal, NPSavedData* saved);
  NPSavedData* takeSavedData(const std::string& pageUrl, int ordinal);
  void freeSavedData(NPSavedData* saved);

  BrowserOptions options_;
  plat::DWORD uiThread_;
  plat::HWND messageWindow_ = nullptr;
  std::unique_ptr<ModuleLoader> module_;
  std::unique_ptr<PluginCalls> calls_;
  NPNetscapeFuncs netscapeFuncs_{};
  std::string error_;
  Trace trace_;
  std::vector<BrowserObserver*> observers_;
  std::vector<std::unique_ptr<Page>> pages_;
  int nextEmbedId_ = 1;
  int nextStreamId_ = 1;
  std::map<std::string, std::vector<std::shared_ptr<ScriptedSource>>> scripted_;
  std::map<std::pair<std::string, int>, NPSavedData*> saved_;
  struct Block {
    size_t size;
    uint64_t serial;
  };
  mutable std::mutex allocMutex_;
  std::map<const void*, Block> blocks_;
  uint64_t nextSerial_ = 1;
  // A one-shot timer that wakes the loop to retry streams the module held back.
  std::atomic<plat::UINT> retryTimer_{0};
};

}  // namespace kwm::browser
