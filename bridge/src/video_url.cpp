// The natives of com/talvora/kwm22/VideoURL.
//
// None of them takes the world lock: the video keeps its playing state under
// a lock of its own, so a script starting or pausing a video never waits for
// a frame being drawn. The wrapper's handle is resolved on the UI thread,
// under the handle table's mutex, and the call runs there too: videos are
// made, given new URLs and destroyed only on that thread, so the video found
// stays whole for the call. The table's mutex is let go before the call,
// because setURL waits for the video's own thread to end, and that thread
// may need the table meanwhile (to name the video in an event).
#include <mutex>

#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "bridge/ui_calls.h"
#include "glue.h"
#include "images/video_url.h"
#include "scene/object_kind.h"
#include "scene/peer_link.h"

using namespace kwm::bridge;
using kwm::images::VideoURL;

namespace {

// Runs work(video) on the UI thread for a wrapper whose handle names a live
// video; false, with nothing run, otherwise.
template <typename Work>
bool withVideo(JRIEnv* env, jref self, Work&& work) {
  const uint32_t handle = handleOf(env, self);
  if (handle == 0) return false;
  bool done = false;
  runOnUiThread([&] {
    VideoURL* video = nullptr;
    {
      std::lock_guard<std::recursive_mutex> table(kwm::scene::handleTableMutex());
      const kwm::scene::HandleTarget target = kwm::scene::lookUpHandle(handle);
      if (!target.object || target.kind != kwm::scene::ObjectKind::videoUrl) return;
      video = dynamic_cast<VideoURL*>(static_cast<kwm::scene::WorldObject*>(target.object));
    }
    if (!video) return;
    work(*video);
    done = true;
  });
  return done;
}

template <typename R, typename Read>
R readVideo(JRIEnv* env, jref self, Read&& read) {
  R value{};
  withVideo(env, self, [&](VideoURL& video) { value = read(video); });
  return value;
}

}  // namespace

extern "C" {

int32_t native_com_talvora_kwm22_VideoURL_getBalance(JRIEnv* env, jref self) {
  return readVideo<int32_t>(env, self, [](VideoURL& video) { return video.balance(); });
}

int32_t native_com_talvora_kwm22_VideoURL_getCurrentTime(JRIEnv* env, jref self) {
  return readVideo<int32_t>(env, self, [](VideoURL& video) { return video.currentTime(); });
}

NPBool native_com_talvora_kwm22_VideoURL_getImportant(JRIEnv* env, jref self) {
  return readVideo<NPBool>(env, self, [](VideoURL& video) { return video.important() ? 1 : 0; });
}

int32_t native_com_talvora_kwm22_VideoURL_getLoops(JRIEnv* env, jref self) {
  return readVideo<int32_t>(env, self, [](VideoURL& video) { return video.loops(); });
}

int32_t native_com_talvora_kwm22_VideoURL_getState(JRIEnv* env, jref self) {
  return readVideo<int32_t>(env, self, [](VideoURL& video) { return video.state(); });
}

int32_t native_com_talvora_kwm22_VideoURL_getTotalTime(JRIEnv* env, jref self) {
  return readVideo<int32_t>(env, self, [](VideoURL& video) { return video.totalTime(); });
}

// The class's type code: no lock, no lookup.
int32_t native_com_talvora_kwm22_VideoURL_getType(JRIEnv*, jref) {
  return static_cast<int32_t>(kwm::scene::NodeType::videoUrl);
}

jref native_com_talvora_kwm22_VideoURL_getURL(JRIEnv* env, jref self) {
  kwm::WideString url;
  if (!withVideo(env, self, [&](VideoURL& video) { url = video.url(); })) return nullptr;
  return javaFromWide(env, url);
}

int32_t native_com_talvora_kwm22_VideoURL_getVolume(JRIEnv* env, jref self) {
  return readVideo<int32_t>(env, self, [](VideoURL& video) { return video.volume(); });
}

NPBool native_com_talvora_kwm22_VideoURL_isAvailable(JRIEnv* env, jref self) {
  return readVideo<NPBool>(env, self, [](VideoURL& video) { return video.hasPicture() ? 1 : 0; });
}

NPBool native_com_talvora_kwm22_VideoURL_isRunning(JRIEnv* env, jref self) {
  return readVideo<NPBool>(env, self, [](VideoURL& video) { return video.isRunning() ? 1 : 0; });
}

// The control calls act only from the states they are made for (a video that
// is not open, or failed to open, does nothing) and say nothing when they
// did nothing.
void native_com_talvora_kwm22_VideoURL_pause(JRIEnv* env, jref self) {
  withVideo(env, self, [](VideoURL& video) { video.pause(); });
}

void native_com_talvora_kwm22_VideoURL_setBalance(JRIEnv* env, jref self, int32_t balance) {
  if (balance < VideoURL::kMinBalance || balance > VideoURL::kMaxBalance) {
    postMessage(env, kIllegalArgument, 114);
    return;
  }
  // Without sound, or before the video is open, the balance stays as it is.
  withVideo(env, self, [&](VideoURL& video) { video.setBalance(balance); });
}

void native_com_talvora_kwm22_VideoURL_setCurrentTime(JRIEnv* env, jref self, int32_t ms) {
  if (ms < 0) {
    postMessage(env, kIllegalArgument, 103);
    return;
  }
  // A time past the end changes nothing.
  withVideo(env, self, [&](VideoURL& video) { video.setCurrentTime(ms); });
}

void native_com_talvora_kwm22_VideoURL_setLoops(JRIEnv* env, jref self, int32_t loops) {
  if (loops < 0) {
    postMessage(env, kIllegalArgument, 103);
    return;
  }
  withVideo(env, self, [&](VideoURL& video) { video.setLoops(loops); });
}

void native_com_talvora_kwm22_VideoURL_setURL(JRIEnv* env, jref self, jref url) {
  kwm::WideString source = wideFromJava(env, url);
  withVideo(env, self, [&](VideoURL& video) { video.setURL(std::move(source)); });
}

void native_com_talvora_kwm22_VideoURL_setVolume(JRIEnv* env, jref self, int32_t volume) {
  if (volume < VideoURL::kMinVolume || volume > VideoURL::kMaxVolume) {
    postMessage(env, kIllegalArgument, 113);
    return;
  }
  withVideo(env, self, [&](VideoURL& video) { video.setVolume(volume); });
}

void native_com_talvora_kwm22_VideoURL_start(JRIEnv* env, jref self) {
  withVideo(env, self, [](VideoURL& video) { video.start(); });
}

void native_com_talvora_kwm22_VideoURL_stop(JRIEnv* env, jref self) {
  withVideo(env, self, [](VideoURL& video) { video.stopPlaying(); });
}

void native_com_talvora_kwm22_VideoURL_unpause(JRIEnv* env, jref self) {
  withVideo(env, self, [](VideoURL& video) { video.unpause(); });
}

}  // extern "C"
