#include "images/video_url.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "images/media_decoder.h"
#include "platform/audio.h"
#include "platform/sync.h"
#include "platform/timer.h"
#include "scene/payload_fields.h"
#include "scene/world.h"

namespace kwm::images {

using VideoEvent = scene::DownloadHost::VideoEvent;

namespace {

// Sound goes out this far ahead of its time, so that the device never runs
// dry between two blocks; a stop drops what is queued.
constexpr int64_t kSoundLeadMs = 100;

void timerFired(plat::UINT, plat::UINT, plat::DWORD_PTR user, plat::DWORD_PTR, plat::DWORD_PTR) {
  plat::SetEvent(reinterpret_cast<plat::HANDLE>(user));
}

// Hundredths of a decibel to an amplitude factor; the bottom of the range is
// silence.
float gainOf(int32_t hundredthsDb) {
  if (hundredthsDb <= VideoURL::kMinVolume) return 0.0f;
  return std::pow(10.0f, static_cast<float>(hundredthsDb) / 2000.0f);
}

}  // namespace

// The player of one open: the decoding thread and what it shares with the
// browser's thread. Everything below `lock` is read and written under it.
struct VideoURL::Player {
  Player(VideoURL& video, scene::World* inWorld, scene::DownloadHost* inHost, int32_t initialLoops,
         Restore stored)
      : owner(video), world(inWorld), host(inHost), restore(stored), loops(initialLoops) {}

  ~Player() {
    for (plat::HANDLE h : {thread, quit, command, timer, opened})
      if (h) plat::CloseHandle(h);
  }

  bool begin() {
    quit = plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr);
    command = plat::CreateEventA(nullptr, plat::FALSE, plat::FALSE, nullptr);
    timer = plat::CreateEventA(nullptr, plat::FALSE, plat::FALSE, nullptr);
    opened = plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr);
    if (!quit || !command || !timer || !opened) return false;
    plat::DWORD id = 0;
    thread = plat::beginThreadEx(&Player::entry, this, 0, &id);
    return thread != nullptr;
  }

  // Ends the thread and waits for it. The thread's waits all include `quit`
  // (the bytes' wait is abandoned), so this returns whatever it was doing.
  void end() {
    if (!thread) return;
    plat::SetEvent(quit);
    bytes->abandon();
    plat::WaitForSingleObject(thread, plat::INFINITE);
  }

  static unsigned entry(void* self) {
    static_cast<Player*>(self)->run();
    return 0;
  }

  // --- under lock ---
  // The clock's reading; the thread compares it unclamped with the times it
  // decodes, scripts see it within the duration.
  int64_t clockLocked() const {
    if (state != kRunning) return held;
    return basePosition + static_cast<int64_t>(static_cast<plat::DWORD>(plat::timeGetTime() - baseTick));
  }
  int64_t positionLocked() const {
    int64_t at = clockLocked();
    if (duration > 0) at = std::min(at, duration);
    return std::max<int64_t>(at, 0);
  }
  bool startLocked(std::vector<VideoEvent>& events) {
    if (state < kStopped) return false;
    seekTo = 0;
    showNext = hasVideo;
    basePosition = 0;
    baseTick = plat::timeGetTime();
    state = kRunning;
    plays = 1;
    events.push_back(VideoEvent::start);
    return true;
  }
  bool stopLocked(std::vector<VideoEvent>& events) {
    if (state != kRunning && state != kPaused) return false;
    held = positionLocked();
    state = kStopped;
    dropSound = true;
    events.push_back(VideoEvent::stop);
    return true;
  }
  bool pauseLocked() {
    if (state != kRunning) return false;
    held = positionLocked();
    state = kPaused;
    return true;
  }
  bool seekLocked(int64_t ms) {
    if (state < kStopped || ms < 0 || ms > duration) return false;
    seekTo = ms;
    showNext = hasVideo;
    if (state == kRunning) {
      basePosition = ms;
      baseTick = plat::timeGetTime();
    } else {
      held = ms;
    }
    return true;
  }

  void raise(const std::vector<VideoEvent>& events) {
    for (VideoEvent e : events)
      if (host) host->videoEvent(owner, e);
  }

  void run();
  void play();
  // False when told to quit.
  bool waitFor(int64_t ms);
  bool present();
  void playSound(float left, float right);
  void complete(int64_t endMs, bool& looped);

  VideoURL& owner;
  scene::World* world;
  scene::DownloadHost* host;
  const Restore restore;
  std::shared_ptr<MediaBytes> bytes = std::make_shared<MediaBytes>();
  MediaDecoder decoder;
  plat::AudioStream* audio = nullptr;
  std::vector<int16_t> scaled;
  plat::HANDLE thread = nullptr;
  plat::HANDLE quit = nullptr;     // manual reset: the video closes
  plat::HANDLE command = nullptr;  // auto reset: a control call changed something
  plat::HANDLE timer = nullptr;    // auto reset: the clock reached what the thread waits for
  plat::HANDLE opened = nullptr;   // manual reset: the open was tried (state says how it went)

  mutable std::mutex lock;
  int32_t state = kNotOpened;
  int32_t loops = 0;
  int32_t plays = 0;
  int64_t duration = 0;
  bool hasAudio = false;
  bool hasVideo = false;
  // The clock: while running the position is basePosition plus the time since
  // baseTick; otherwise it holds at `held`.
  int64_t basePosition = 0;
  plat::DWORD baseTick = 0;
  int64_t held = 0;
  std::optional<int64_t> seekTo;
  // The next picture is shown whatever the clock says (after opening or a
  // seek, also while paused or stopped).
  bool showNext = true;
  bool dropSound = false;
  int32_t volume = 0;
  int32_t balance = 0;
};

void VideoURL::Player::run() {
  // The file is opened once it has arrived whole: its duration and index
  // (an MP4's comes last) are then known, and what the video shows never
  // depends on how far the download had come when it opened.
  if (!bytes->waitUntilFinished()) return;
  const MediaDecoder::OpenResult result = decoder.open(bytes);
  std::vector<VideoEvent> events;
  bool withSound = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (result != MediaDecoder::OpenResult::opened) {
      state = static_cast<int32_t>(result);
    } else {
      state = kStopped;
      duration = decoder.durationMs();
      hasAudio = withSound = decoder.hasAudio();
      hasVideo = showNext = decoder.hasVideo();
      // The record's state, then its position, volume and balance.
      switch (restore.state) {
        case kStopped:
          startLocked(events);
          stopLocked(events);
          break;
        case kPaused:
          startLocked(events);
          pauseLocked();
          break;
        case kRunning:
          startLocked(events);
          break;
        default:
          break;
      }
      if (restore.positionMs > 0) seekLocked(restore.positionMs);
      if (hasAudio) {
        if (restore.volume >= kMinVolume && restore.volume <= kMaxVolume) volume = restore.volume;
        if (restore.balance >= kMinBalance && restore.balance <= kMaxBalance) balance = restore.balance;
      }
    }
  }
  if (withSound) audio = plat::openAudioStream(decoder.audioRate(), 2);
  // The events of the restored state come first (posting them never
  // waits); the browser's thread may be waiting for `opened` (at the end of
  // the download), so it is set before anything that waits for the world.
  raise(events);
  plat::SetEvent(opened);
  if (result == MediaDecoder::OpenResult::opened) {
    play();
  } else {
    plat::WaitForSingleObject(quit, plat::INFINITE);
  }
  plat::closeAudioStream(audio);
  audio = nullptr;
}

void VideoURL::Player::play() {
  enum class Held { none, picture, sound };
  Held item = Held::none;
  bool ended = false;
  for (;;) {
    if (plat::WaitForSingleObject(quit, 0) == plat::WAIT_OBJECT_0) return;
    int32_t now = kNotOpened;
    int64_t at = 0;
    std::optional<int64_t> seek;
    bool show = false, drop = false;
    float left = 1.0f, right = 1.0f;
    {
      std::lock_guard<std::mutex> guard(lock);
      now = state;
      at = clockLocked();
      seek = std::exchange(seekTo, std::nullopt);
      show = showNext;
      drop = std::exchange(dropSound, false);
      const float gain = gainOf(volume);
      left = gain * (balance > 0 ? gainOf(-balance) : 1.0f);
      right = gain * (balance < 0 ? gainOf(balance) : 1.0f);
    }
    if ((drop || seek) && audio) plat::flushAudio(audio);
    if (seek) {
      decoder.seek(*seek);
      item = Held::none;
      ended = false;
      continue;
    }
    if (item == Held::none && !ended) {
      switch (decoder.next()) {
        case MediaDecoder::Step::picture:
          item = Held::picture;
          break;
        case MediaDecoder::Step::sound:
          item = Held::sound;
          break;
        case MediaDecoder::Step::end:
          ended = true;
          break;
      }
      continue;
    }
    int64_t due = 0;
    if (item == Held::picture) {
      if (show || (now == kRunning && at >= decoder.time())) {
        if (!present()) return;
        std::lock_guard<std::mutex> guard(lock);
        // A seek made meanwhile asks for its own picture.
        if (!seekTo) showNext = false;
        item = Held::none;
        continue;
      }
      due = decoder.time();
    } else if (item == Held::sound) {
      if (now == kRunning && at >= decoder.time() - kSoundLeadMs) {
        playSound(left, right);
        item = Held::none;
        continue;
      }
      if (show) {
        // Looking for the picture to show while the clock holds: the sound
        // before it is not heard.
        item = Held::none;
        continue;
      }
      due = decoder.time() - kSoundLeadMs;
    } else {
      {
        std::lock_guard<std::mutex> guard(lock);
        showNext = false;
      }
      const int64_t endMs = decoder.endTime();
      if (now == kRunning && at >= endMs) {
        bool looped = false;
        complete(endMs, looped);
        if (looped) {
          decoder.seek(0);
          ended = false;
          item = Held::none;
        }
        continue;
      }
      due = endMs;
    }
    if (!waitFor(now == kRunning ? std::max<int64_t>(due - at, 0) : -1)) return;
  }
}

void VideoURL::Player::complete(int64_t endMs, bool& looped) {
  std::vector<VideoEvent> events;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (state != kRunning || seekTo) return;
    // A play that decoded nothing ends the run: looping it would spin.
    if ((loops != 0 && plays >= loops) || endMs <= 0) {
      held = endMs;
      state = kStopped;
      events.push_back(VideoEvent::stop);
    } else {
      // The next play starts where this one ended on the clock, so a loop
      // loses no time.
      baseTick += static_cast<plat::DWORD>(std::max<int64_t>(endMs - basePosition, 0));
      basePosition = 0;
      ++plays;
      looped = true;
      events.push_back(VideoEvent::loop);
      // Whole plays the clock has passed already (a host that jumps its
      // clock far ahead) are counted without decoding them; the one the
      // clock is in is decoded up to it.
      int64_t passed = clockLocked() / endMs;
      if (loops != 0) passed = std::min<int64_t>(passed, loops - plays);
      if (passed > 0) {
        plays += static_cast<int32_t>(passed);
        baseTick += static_cast<plat::DWORD>(passed * endMs);
        events.insert(events.end(), static_cast<std::size_t>(passed), VideoEvent::loop);
      }
    }
  }
  raise(events);
}

bool VideoURL::Player::waitFor(int64_t ms) {
  plat::UINT id = 0;
  plat::DWORD limit = plat::INFINITE;
  if (ms >= 0) {
    plat::TIMECAPS caps{};
    plat::timeGetDevCaps(&caps, sizeof caps);
    const auto delay =
        static_cast<plat::UINT>(std::clamp<int64_t>(ms, 1, caps.wPeriodMax ? caps.wPeriodMax : 1000000));
    id = plat::timeSetEvent(delay, 1, &timerFired, reinterpret_cast<plat::DWORD_PTR>(timer),
                            plat::TIME_ONESHOT);
    // Without a timer event the wait ends on the monotonic clock instead.
    if (!id) limit = delay;
  }
  const plat::HANDLE waits[3] = {quit, command, timer};
  const plat::DWORD got = plat::WaitForMultipleObjects(3, waits, plat::FALSE, limit);
  if (id) plat::timeKillEvent(id);
  plat::ResetEvent(timer);
  return got != plat::WAIT_OBJECT_0;
}

bool VideoURL::Player::present() {
  const plat::HANDLE worldLock = world ? world->lockHandle() : nullptr;
  if (worldLock) {
    const plat::HANDLE waits[2] = {quit, worldLock};
    const plat::DWORD got = plat::WaitForMultipleObjects(2, waits, plat::FALSE, plat::INFINITE);
    if (got != plat::WAIT_OBJECT_0 + 1 && got != plat::WAIT_ABANDONED_0 + 1) return false;
  }
  const int32_t w = decoder.pictureWidth(), h = decoder.pictureHeight();
  const std::span<const uint8_t> picture = decoder.picture();
  if (owner.width() == w && owner.height() == h && owner.pixels().size() == picture.size()) {
    // Every alpha byte is 255 as before, so the opaque flag stands.
    std::memcpy(owner.mutablePixels().data(), picture.data(), picture.size());
  } else {
    owner.setPixels(w, h, std::vector<uint8_t>(picture.begin(), picture.end()), 32);
  }
  owner.setAvailable(true);
  owner.pictureShown_.store(true, std::memory_order_release);
  owner.setChanged(true);
  owner.pixelsChanged();
  if (worldLock) plat::ReleaseMutex(worldLock);
  if (world) world->requestUpdate();
  return true;
}

void VideoURL::Player::playSound(float left, float right) {
  if (!audio) return;
  const std::span<const int16_t> sound = decoder.sound();
  if (left == 1.0f && right == 1.0f) {
    plat::writeAudio(audio, sound.data(), sound.size() / 2);
    return;
  }
  scaled.resize(sound.size());
  for (std::size_t i = 0; i + 1 < sound.size(); i += 2) {
    scaled[i] = static_cast<int16_t>(std::lround(sound[i] * left));
    scaled[i + 1] = static_cast<int16_t>(std::lround(sound[i + 1] * right));
  }
  plat::writeAudio(audio, scaled.data(), scaled.size() / 2);
}

// ---- VideoURL ----

VideoURL::VideoURL() = default;

VideoURL::~VideoURL() { close(); }

void VideoURL::visitFields(scene::PayloadFields& v) {
  visitDownloadFields(v);
  Restore now = restore_;
  if (!v.incoming()) {
    now = Restore{};
    now.state = state();
    if (now.state >= kStopped) {
      now.positionMs = currentTime();
      now.volume = volume();
      now.balance = balance();
    }
  }
  if (v.i32("state", now.state)) restore_.state = now.state;
  if (v.i32("position", now.positionMs)) restore_.positionMs = now.positionMs;
  if (v.i32("volume", now.volume)) restore_.volume = now.volume;
  if (v.i32("balance", now.balance)) restore_.balance = now.balance;
  int32_t count = loops();
  // A negative count keeps the default.
  if (v.i32("loops", count)) setLoops(count);
}

void VideoURL::copyFieldsTo(scene::WorldObject& copy) const {
  Image::copyFieldsTo(copy);
  auto& video = static_cast<VideoURL&>(copy);
  video.setImportant(important());
  video.setUrl(url());
  video.restore_ = restore_;
  video.loopsField_ = loops();
}

void VideoURL::raise(VideoEvent event) {
  if (player_ && player_->host) player_->host->videoEvent(*this, event);
}

bool VideoURL::start() {
  if (!player_) return false;
  std::vector<VideoEvent> events;
  {
    std::lock_guard<std::mutex> guard(player_->lock);
    if (!player_->startLocked(events)) return false;
  }
  plat::SetEvent(player_->command);
  player_->raise(events);
  return true;
}

bool VideoURL::stopPlaying() {
  if (!player_) return false;
  std::vector<VideoEvent> events;
  {
    std::lock_guard<std::mutex> guard(player_->lock);
    if (!player_->stopLocked(events)) return false;
  }
  plat::SetEvent(player_->command);
  player_->raise(events);
  return true;
}

bool VideoURL::pause() {
  if (!player_) return false;
  {
    std::lock_guard<std::mutex> guard(player_->lock);
    if (!player_->pauseLocked()) return false;
  }
  plat::SetEvent(player_->command);
  return true;
}

bool VideoURL::unpause() {
  if (!player_) return false;
  {
    std::lock_guard<std::mutex> guard(player_->lock);
    if (player_->state != kPaused) return false;
    player_->basePosition = player_->held;
    player_->baseTick = plat::timeGetTime();
    player_->state = kRunning;
    player_->plays = 1;
  }
  plat::SetEvent(player_->command);
  raise(VideoEvent::start);
  return true;
}

int32_t VideoURL::state() const {
  if (!player_) return kNotOpened;
  std::lock_guard<std::mutex> guard(player_->lock);
  return player_->state;
}

int32_t VideoURL::currentTime() const {
  if (!player_) return 0;
  std::lock_guard<std::mutex> guard(player_->lock);
  if (player_->state < kStopped) return 0;
  return static_cast<int32_t>(std::min<int64_t>(player_->positionLocked(), INT32_MAX));
}

int32_t VideoURL::totalTime() const {
  if (!player_) return 0;
  std::lock_guard<std::mutex> guard(player_->lock);
  return static_cast<int32_t>(std::min<int64_t>(player_->duration, INT32_MAX));
}

bool VideoURL::setCurrentTime(int32_t ms) {
  if (!player_) return false;
  {
    std::lock_guard<std::mutex> guard(player_->lock);
    if (!player_->seekLocked(ms)) return false;
  }
  plat::SetEvent(player_->command);
  return true;
}

bool VideoURL::setVolume(int32_t volume) {
  if (!player_ || volume < kMinVolume || volume > kMaxVolume) return false;
  std::lock_guard<std::mutex> guard(player_->lock);
  if (player_->state < kStopped || !player_->hasAudio) return false;
  player_->volume = volume;
  return true;
}

bool VideoURL::setBalance(int32_t balance) {
  if (!player_ || balance < kMinBalance || balance > kMaxBalance) return false;
  std::lock_guard<std::mutex> guard(player_->lock);
  if (player_->state < kStopped || !player_->hasAudio) return false;
  player_->balance = balance;
  return true;
}

int32_t VideoURL::volume() const {
  if (!player_) return 0;
  std::lock_guard<std::mutex> guard(player_->lock);
  return player_->hasAudio ? player_->volume : 0;
}

int32_t VideoURL::balance() const {
  if (!player_) return 0;
  std::lock_guard<std::mutex> guard(player_->lock);
  return player_->hasAudio ? player_->balance : 0;
}

bool VideoURL::setLoops(int32_t loops) {
  if (loops < 0) return false;
  loopsField_ = loops;
  if (player_) {
    std::lock_guard<std::mutex> guard(player_->lock);
    player_->loops = loops;
  }
  return true;
}

int32_t VideoURL::loops() const { return loopsField_; }

int32_t VideoURL::plays() const {
  if (!player_) return 0;
  std::lock_guard<std::mutex> guard(player_->lock);
  return player_->plays;
}

bool VideoURL::setURL(WideString url) {
  scene::DownloadTracker* waiting = reported_ ? nullptr : reportTo_;
  close();
  if (waiting) {
    // The tracker counted the dropped open; it has ended for good.
    const std::shared_ptr<const scene::Liveness> alive = liveness();
    waiting->importantDone(*this);
    if (!alive->alive) return false;
    waiting->itemDone(*this);
    if (!alive->alive) return false;
  }
  setUrl(std::move(url));
  return open(nullptr);
}

void VideoURL::startDownload() { open(tracker()); }

void VideoURL::releaseDownload() { close(); }

bool VideoURL::open(scene::DownloadTracker* tracker) {
  close();
  scene::World* w = world();
  scene::DownloadHost* host = w ? w->downloadHost() : nullptr;
  player_ = std::make_unique<Player>(*this, w, host, loopsField_, restore_);
  // The record's values are for the first open; a later URL starts afresh.
  restore_ = Restore{};
  reportTo_ = tracker;
  reported_ = false;
  if (!player_->begin()) {
    // No thread: nothing can be played.
    player_->state = kNoGraph;
    reportOpened();
    return false;
  }
  if (host && host->startDownload(url(), *this, scene::DownloadSinkKind::streamed, w->basePath())) {
    // A transfer that ended inside the call has settled its entry already.
    if (!player_->bytes->finished()) entryHost_ = host;
    return true;
  }
  // Nothing will arrive: the open fails on an empty file.
  player_->bytes->finish();
  plat::WaitForSingleObject(player_->opened, plat::INFINITE);
  reportOpened();
  return false;
}

void VideoURL::close() {
  if (scene::DownloadHost* host = std::exchange(entryHost_, nullptr)) host->cancelDownload(*this);
  reportTo_ = nullptr;
  reported_ = true;
  if (player_) {
    player_->end();
    player_.reset();
  }
}

void VideoURL::reportOpened() {
  if (reported_ || !player_) return;
  reported_ = true;
  const int32_t status = state() >= kStopped ? 1 : 0;
  scene::DownloadHost* host = player_->host;
  scene::DownloadTracker* tracker = std::exchange(reportTo_, nullptr);
  // Any report may release this video (a handler replacing worlds).
  const std::shared_ptr<const scene::Liveness> alive = liveness();
  if (host && !important()) {
    if (status) host->downloadReady(*this, status);
    if (!alive->alive) return;
    host->downloadComplete(*this, status);
    if (!alive->alive) return;
  }
  if (tracker) {
    tracker->importantDone(*this);
    if (!alive->alive) return;
    tracker->itemDone(*this);
  }
}

bool VideoURL::beginReceive() { return player_ && !player_->bytes->finished(); }

bool VideoURL::receive(const uint8_t* bytes, std::size_t count) {
  if (!player_ || player_->bytes->finished()) return false;
  if (count == 0) return true;
  if (!player_->bytes->append(bytes, count)) return false;
  if (!reported_ && plat::WaitForSingleObject(player_->opened, 0) == plat::WAIT_OBJECT_0) reportOpened();
  return true;
}

void VideoURL::endReceive(bool success) {
  if (!player_ || player_->bytes->finished()) return;
  scene::DownloadHost* host = player_->host;
  // A finished download is forgotten by its client; a failed one stays with
  // the manager until the video closes.
  if (success && host) {
    host->forgetDownload(*this);
    entryHost_ = nullptr;
  } else if (!success && host) {
    entryHost_ = host;
  }
  // What arrived is all there is: the open ends now.
  player_->bytes->finish();
  if (!reported_) {
    plat::WaitForSingleObject(player_->opened, plat::INFINITE);
    reportOpened();
  }
}

}  // namespace kwm::images
