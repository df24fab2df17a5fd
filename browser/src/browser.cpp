#include "browser/browser.h"

#include <algorithm>
#include <cstdlib>

#include "core/assert.h"
#include "internal/browser_stream.h"
#include "internal/java_host.h"
#include "internal/module_loader.h"
#include "internal/netscape_entry.h"
#include "internal/plugin_calls.h"
#include "internal/sources.h"
#include "internal/window_classes.h"
#include "platform/sync.h"
#include "platform/timer.h"
#include "platform/window.h"

namespace kwm::browser {
namespace {

// Bounds on one pump, so that a window that never validates itself or a module
// that keeps making work cannot hold the caller forever.
constexpr int kMessagesPerRound = 256;
constexpr int kRoundsPerPump = 1000;
// How soon a stream the module held back (NPP_WriteReady 0) is offered again.
constexpr plat::UINT kRetryMs = 10;
// Longest single wait in runUntil, so its real-time timeout is checked.
constexpr plat::DWORD kLongestWaitMs = 100;

// Only posts a message; the timer id is cleared in pumpOnce() when that message is taken, so the
// callback needs nothing but the window handle passed as its user data.
void retryTimerFired(plat::UINT, plat::UINT, plat::DWORD_PTR window, plat::DWORD_PTR, plat::DWORD_PTR) {
  plat::PostMessageA(reinterpret_cast<plat::HWND>(window), kWakeMessage, kWakeRetry, 0);
}

// Signed distance from now to a platform time, safe across the 32-bit wrap.
int32_t msUntil(plat::DWORD when, plat::DWORD now) { return static_cast<int32_t>(when - now); }

}  // namespace

Browser::Browser(BrowserOptions options)
    : options_(std::move(options)), uiThread_(plat::GetCurrentThreadId()) {
  setActiveBrowser(this);
  observers_.push_back(&trace_);
  registerWindowClasses();
  messageWindow_ = plat::CreateWindowExA(0, kMessageWindowClass, "kwm22 browser stand-in", plat::WS_POPUP, 0,
                                         0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  fillNetscapeFuncs(&netscapeFuncs_, options_.npapiMinor);
}

Browser::~Browser() {
  // The order matters: closing pages can still add saved data and needs the module, and the saved
  // data must be released while blocks_ still lists it.
  KWM_ASSERT(onUiThread());
  while (!pages_.empty()) closePage(pages_.back().get());
  unloadModule();
  // Frees through memFree(), which also removes the entries from blocks_, so the sweep below does
  // not free them a second time.
  for (auto& [key, saved] : saved_) freeSavedData(saved);
  saved_.clear();
  if (retryTimer_) plat::timeKillEvent(retryTimer_);
  if (messageWindow_) plat::DestroyWindow(messageWindow_);
  // What the module allocated and never gave back dies with the browser, as a
  // browser's heap does with its process.
  for (auto& [block, info] : blocks_) std::free(const_cast<void*>(block));
  blocks_.clear();
  setActiveBrowser(nullptr);
}

bool Browser::loadModule(const std::string& path) {
  KWM_ASSERT(onUiThread());
  unloadModule();
  error_.clear();
  module_ = std::make_unique<ModuleLoader>(trace_);
  if (!module_->load(path, &netscapeFuncs_)) {
    error_ = module_->error();
    module_.reset();
    return false;
  }
  calls_ = std::make_unique<PluginCalls>(module_->funcs(), trace_);
  // A module that could not bind one of its Java classes said so with an
  // exception on this thread; it is reported, and cleared so that the thread
  // can call Java again.
  if (JavaHost* java = JavaHost::running())
    for (std::string thrown = java->takePendingException(); !thrown.empty();
         thrown = java->takePendingException())
      trace_.note("# the module left an exception pending: " + thrown);
  return true;
}

void Browser::unloadModule() {
  KWM_ASSERT(onUiThread());
  if (!module_) return;
  // Every instance goes before the module that runs it.
  while (!pages_.empty()) closePage(pages_.back().get());
  calls_.reset();
  module_->unload();
  module_.reset();
}

void Browser::addObserver(BrowserObserver* observer) {
  KWM_ASSERT(onUiThread());
  if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void Browser::removeObserver(BrowserObserver* observer) {
  KWM_ASSERT(onUiThread());
  std::erase(observers_, observer);
}

bool Browser::moduleLoaded() const { return module_ != nullptr; }

const NPPluginFuncs& Browser::pluginFuncs() const {
  // A static table of nulls, so the returned reference is valid with no module loaded.
  static const NPPluginFuncs kNone{};
  return module_ ? module_->funcs() : kNone;
}

Page* Browser::openPage(const std::string& url, PageOptions options) {
  KWM_ASSERT(onUiThread());
  // The page is held by pointer, so the returned address stays valid when pages_ grows, until
  // closePage() or unloadModule().
  pages_.push_back(std::make_unique<Page>(*this, url, options));
  return pages_.back().get();
}

void Browser::closePage(Page* page) {
  KWM_ASSERT(onUiThread());
  // Compares addresses without following page, so null or a page already closed is simply ignored.
  auto it = std::find_if(pages_.begin(), pages_.end(), [page](const auto& p) { return p.get() == page; });
  if (it == pages_.end()) return;
  // Moved out first so that the page is gone from pages_ while it closes.
  std::unique_ptr<Page> closing = std::move(*it);
  pages_.erase(it);
  closing.reset();
}

void Browser::serveScripted(const std::string& url, std::shared_ptr<ScriptedSource> source) {
  // Sources for one URL are used in the order added. The key is compared with the resolved URL, so
  // url must be given in its absolute form.
  scripted_[url].push_back(std::move(source));
}

bool Browser::onUiThread() const { return plat::GetCurrentThreadId() == uiThread_; }

Embed* Browser::embedFor(NPP instance) const {
  if (!instance) return nullptr;
  for (const auto& page : pages_) {
    for (const auto& embed : page->embeds_) {
      // Matches by address and never reads through instance, so an unknown one yields null, as
      // does one whose embed is no longer alive.
      if (embed->npp() == instance && embed->alive_) return embed.get();
    }
  }
  return nullptr;
}

Embed* Browser::embedWithChild(plat::HWND window) const {
  if (!window) return nullptr;
  for (const auto& page : pages_) {
    for (const auto& embed : page->embeds_) {
      if (embed->child_ == window && embed->alive_) return embed.get();
    }
  }
  return nullptr;
}

void Browser::wake() {
  if (messageWindow_) plat::PostMessageA(messageWindow_, kWakeMessage, kWakeWork, 0);
}

void Browser::armRetry() {
  if (retryTimer_) return;
  retryTimer_ = plat::timeSetEvent(kRetryMs, 1, &retryTimerFired,
                                   reinterpret_cast<plat::DWORD_PTR>(messageWindow_), plat::TIME_ONESHOT);
}

std::shared_ptr<StreamSource> Browser::sourceFor(const Resolution& resolution, std::string* why) {
  if (resolution.kind == Resolution::Kind::Refused) {
    *why = resolution.why;
    return nullptr;
  }
  auto scripted = scripted_.find(resolution.url);
  if (scripted != scripted_.end()) {
    if (scripted->second.empty()) {
      *why = "the scripted answers for this URL are used up";
      return nullptr;
    }
    std::shared_ptr<StreamSource> source = scripted->second.front();
    scripted->second.erase(scripted->second.begin());
    return source;
  }
  if (resolution.kind == Resolution::Kind::LocalFile)
    return makeFileSource(resolution.path, options_.fileChunkSize);
  return makeHttpSource(resolution.url, options_.stallSeconds);
}

void Browser::startRequest(Embed& embed, const std::string& requested, bool notify, void* notifyData) {
  Resolution resolution = resolve(embed.page().origin(), requested);
  std::string why;
  std::shared_ptr<StreamSource> source = sourceFor(resolution, &why);
  int id = nextStreamId_++;
  // An absolute URL reaches the module as it asked for it, so that it can find
  // its stream again by URL; a relative one as the stand-in resolved it.
  std::string url =
      resolution.kind == Resolution::Kind::Refused || hasScheme(requested) ? requested : resolution.url;
  const bool refused = !source;
  if (refused) {
    // A refusal looks to the module like any download that failed.
    source = ScriptedSource::failure(NPRES_NETWORK_ERR, "refused: " + why);
  }
  source->setWake([window = messageWindow_] { plat::PostMessageA(window, kWakeMessage, kWakeWork, 0); });
  embed.streams_.push_back(std::make_unique<BrowserStream>(embed, id, url, requested, notify, notifyData,
                                                           std::move(source), refused ? why : std::string()));
  BrowserStream& stream = *embed.streams_.back();
  if (refused) {
    notifyObservers([&](BrowserObserver& o) { o.streamRefused(embed, stream.info(), why); });
  }
  notifyObservers([&](BrowserObserver& o) { o.streamRequested(embed, stream.info()); });
  wake();
}

bool Browser::serviceStreams(StreamWork work) {
  bool worked = false;
  bool blocked = false;
  if (work == StreamWork::None) return false;
  for (const auto& page : pages_) {
    for (const auto& embed : page->embeds_) {
      auto& streams = embed->streams_;
      // By index: the module may ask for more streams from inside these calls.
      for (size_t i = 0; i < streams.size(); ++i) {
        if (worked && work == StreamWork::OneEvent) break;
        BrowserStream* stream = streams[i].get();
        worked |= stream->service(*calls_, &blocked);
      }
      if (std::erase_if(streams, [](const auto& stream) { return stream->finished(); }) && streams.empty())
        embed->paintsAtStreamsEnd_ = embed->paints_;
    }
  }
  if (blocked) armRetry();
  return worked;
}

bool Browser::deliverPaints() {
  bool worked = false;
  for (const auto& page : pages_) {
    for (const auto& embed : page->embeds_) worked |= embed->deliverPaint();
  }
  return worked;
}

bool Browser::pumpOnce(StreamWork streams) {
  bool worked = false;
  if (calls_) {
    worked |= serviceStreams(streams);
    worked |= deliverPaints();
  }
  plat::MSG message{};
  for (int i = 0; i < kMessagesPerRound && plat::PeekMessageA(&message, nullptr, 0, 0, plat::PM_REMOVE);
       ++i) {
    worked = true;
    if (message.hwnd == messageWindow_ && message.message == kWakeMessage) {
      if (message.wParam == kWakeRetry) retryTimer_ = 0;
      continue;
    }
    plat::TranslateMessage(&message);
    Embed* painted = message.message == plat::WM_PAINT ? embedWithChild(message.hwnd) : nullptr;
    if (painted) painted->prepareWindowPaint();
    plat::DispatchMessageA(&message);
    // Looked up again: the window procedure may have ended the embed.
    if (painted && (painted = embedWithChild(message.hwnd))) {
      ++painted->paints_;
      notifyObservers([&](BrowserObserver& o) { o.painted(*painted); });
    }
  }
  return worked;
}

bool Browser::pump() {
  KWM_ASSERT(onUiThread());
  bool worked = false;
  for (int round = 0; round < kRoundsPerPump && pumpOnce(); ++round) worked = true;
  return worked;
}

bool Browser::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  KWM_ASSERT(onUiThread());
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before and after the pump, so a condition that already holds runs nothing, and even a
    // zero timeout gets one round.
    if (done()) return true;
    bool worked = pumpOnce();
    if (done()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    if (worked) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // At least 1, because a remainder under a millisecond truncates to 0 and would make the loop
    // spin; 2500 ms left gives a wait of 100.
    auto wait = static_cast<plat::DWORD>(std::clamp<long long>(left, 1, kLongestWaitMs));
    plat::MsgWaitForMultipleObjects(0, nullptr, plat::FALSE, wait, plat::QS_ALLINPUT);
  }
}

bool Browser::settle(std::chrono::milliseconds limit) {
  KWM_ASSERT(onUiThread());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return false;
    const plat::DWORD answer = plat::waitForThreadsIdle(static_cast<plat::DWORD>(left), plat::QS_ALLINPUT);
    if (answer == plat::WAIT_TIMEOUT) return false;
    // Messages and paints first, whether or not a thread is busy (one may be
    // waiting for the UI thread's answer), but never a stream event then.
    if (pumpOnce(StreamWork::None) || answer != plat::WAIT_OBJECT_0) continue;
    // Idle threads and nothing else to do: one stream event may go in. With
    // none, the module has settled.
    if (!calls_ || !serviceStreams(StreamWork::OneEvent)) return true;
  }
}

void Browser::runFor(uint32_t ms) {
  KWM_ASSERT(onUiThread());
  const plat::DWORD end = plat::timeGetTime() + ms;
  if (plat::isVirtualClock()) {
    for (;;) {
      pump();
      plat::DWORD now = plat::timeGetTime();
      int32_t left = msUntil(end, now);
      if (left <= 0) return;
      // Step to the next armed timer so that every event fires at its own time.
      int32_t step = left;
      plat::DWORD due = 0;
      if (plat::nextTimerDue(&due)) step = std::clamp(msUntil(due, now), 1, left);
      plat::advanceVirtualClock(static_cast<plat::DWORD>(step));
    }
  }
  for (;;) {
    bool worked = pumpOnce();
    int32_t left = msUntil(end, plat::timeGetTime());
    if (left <= 0) return;
    if (!worked) {
      plat::MsgWaitForMultipleObjects(0, nullptr, plat::FALSE, static_cast<plat::DWORD>(left),
                                      plat::QS_ALLINPUT);
    }
  }
}

void* Browser::memAlloc(uint32_t size) {
  // A zero-byte request still gets a block of its own, so that it can be freed.
  void* block = std::malloc(size ? size : 1);
  if (!block) return nullptr;
  std::lock_guard lock(allocMutex_);
  // Records the size asked for, so a zero-byte block is listed with size 0 and fails any
  // blockSerial() check for a byte or more.
  blocks_[block] = Block{size, nextSerial_++};
  return block;
}

bool Browser::memFree(void* block) {
  if (!block) return true;
  {
    std::lock_guard lock(allocMutex_);
    // The entry goes before the memory does: once freed, the address may be given out again on
    // another thread, and erasing later would remove the new block's entry. An address not listed
    // is left untouched.
    if (blocks_.erase(block) == 0) return false;
  }
  std::free(block);
  return true;
}

std::optional<uint64_t> Browser::blockSerial(const void* block, size_t atLeast) const {
  std::lock_guard lock(allocMutex_);
  // Only the start address of a block matches; a pointer into its middle is not found.
  auto it = blocks_.find(block);
  if (it == blocks_.end() || it->second.size < atLeast) return std::nullopt;
  return it->second.serial;
}

size_t Browser::liveAllocations() const {
  std::lock_guard lock(allocMutex_);
  return blocks_.size();
}

void Browser::keepSavedData(const std::string& pageUrl, int ordinal, NPSavedData* saved) {
  if (!saved) return;
  std::string where = "for " + quoted(pageUrl.c_str()) + " embed " + std::to_string(ordinal);
  if (!blockSerial(saved, sizeof(NPSavedData))) {
    // Not allocated with NPN_MemAlloc: the stand-in can neither read nor free it.
    trace_.note("# saved data " + where + " ignored: its record is not from NPN_MemAlloc");
    return;
  }
  bool bufferOk =
      saved->len == 0 || (saved->len > 0 && blockSerial(saved->buf, static_cast<size_t>(saved->len)));
  if (!bufferOk) {
    trace_.note("# saved data " + where + " dropped: its buffer is not an NPN_MemAlloc block of its length");
    if (blockSerial(saved->buf)) memFree(saved->buf);
    memFree(saved);
    return;
  }
  auto key = std::make_pair(pageUrl, ordinal);
  auto old = saved_.find(key);
  if (old != saved_.end()) freeSavedData(old->second);
  saved_[key] = saved;
  trace_.note("# kept " + std::to_string(saved->len) + " bytes of saved data " + where);
}

NPSavedData* Browser::takeSavedData(const std::string& pageUrl, int ordinal) {
  auto it = saved_.find(std::make_pair(pageUrl, ordinal));
  if (it == saved_.end()) return nullptr;
  NPSavedData* saved = it->second;
  // Ownership passes to the caller; a second call for the same key gets null.
  saved_.erase(it);
  return saved;
}

void Browser::freeSavedData(NPSavedData* saved) {
  if (!saved) return;
  // The buffer goes first, since its pointer is read from the record. One that is not a listed
  // block is left alone.
  if (saved->buf && blockSerial(saved->buf)) memFree(saved->buf);
  memFree(saved);
}

std::vector<uint8_t> Browser::savedDataFor(const std::string& pageUrl, int ordinal) const {
  auto it = saved_.find(std::make_pair(pageUrl, ordinal));
  if (it == saved_.end() || !it->second->buf) return {};
  // Returns a copy; the record stays kept for takeSavedData().
  const auto* bytes = static_cast<const uint8_t*>(it->second->buf);
  return std::vector<uint8_t>(bytes, bytes + it->second->len);
}

}  // namespace kwm::browser
