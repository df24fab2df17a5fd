// A page's BrowserListener, called from the window thread.
#include <utility>

#include "bridge/binding.h"
#include "bridge/convert.h"
#include "bridge/listener_dispatcher.h"
#include "glue.h"

namespace kwm::bridge {
namespace {

// The method IDs are looked up in the binding at each event and not copied into the listener.
const glue::Binding_com_talvora_kwm22_BrowserListener& ids() {
  return glue::binding_com_talvora_kwm22_BrowserListener;
}

// One helper for each kind of argument. A JRIValue does not record which member was set; the call
// reads the one that the Java signature names, so an int parameter needs intValue and a short one
// shortValue.
JRIValue intValue(int32_t v) {
  JRIValue value{};
  value.i = v;
  return value;
}

JRIValue shortValue(int16_t v) {
  JRIValue value{};
  value.s = v;
  return value;
}

JRIValue floatValue(float v) {
  JRIValue value{};
  value.f = v;
  return value;
}

JRIValue objectValue(jref v) {
  JRIValue value{};
  value.l = v;
  return value;
}

// Stands for one Java listener. Each event picks a method ID and a way to fill the arguments, and
// all of them end in call(), which owns the frame and the exception handling. Wrappers and strings
// are made only there, from the Handout or WideString the event carries.
class JavaListener final : public Listener {
 public:
  // Takes over the global reference: from here on the destructor disposes of it, and the creator
  // must not.
  explicit JavaListener(JRIGlobalRef listener) : listener_(listener) {}
  ~JavaListener() override {
    // An environment belongs to its thread, so the one of the destroying thread is fetched here
    // instead of keeping one from construction.
    if (JRIEnv* env = callingEnv()) env->functions->disposeGlobalRef(env, listener_);
  }
  // A copy would dispose of the same global reference a second time.
  JavaListener(const JavaListener&) = delete;
  JavaListener& operator=(const JavaListener&) = delete;

  void worldStart() override { call(ids().m_worldStart); }
  void worldComplete() override { call(ids().m_worldComplete); }
  void worldStop() override { call(ids().m_worldStop); }
  void mouseMove(int32_t flags, int16_t x, int16_t y) override { mouse(ids().m_mouseMove, flags, x, y); }
  void mouseLButtonDown(int32_t flags, int16_t x, int16_t y) override {
    mouse(ids().m_mouseLButtonDown, flags, x, y);
  }
  void mouseLButtonUp(int32_t flags, int16_t x, int16_t y) override {
    mouse(ids().m_mouseLButtonUp, flags, x, y);
  }
  void mouseRButtonDown(int32_t flags, int16_t x, int16_t y) override {
    mouse(ids().m_mouseRButtonDown, flags, x, y);
  }
  void mouseRButtonUp(int32_t flags, int16_t x, int16_t y) override {
    mouse(ids().m_mouseRButtonUp, flags, x, y);
  }
  void mouseMButtonDown(int32_t flags, int16_t x, int16_t y) override {
    mouse(ids().m_mouseMButtonDown, flags, x, y);
  }
  void mouseMButtonUp(int32_t flags, int16_t x, int16_t y) override {
    mouse(ids().m_mouseMButtonUp, flags, x, y);
  }
  // Does not go through mouse(), which fills three arguments; the wheel's delta is the fourth.
  void mouseWheel(int32_t flags, int16_t x, int16_t y, int32_t delta) override {
    call(ids().m_mouseWheel, [&](JRIEnv*, JRIValue* args) {
      args[0] = intValue(flags);
      args[1] = shortValue(x);
      args[2] = shortValue(y);
      args[3] = intValue(delta);
    });
  }
  // The time comes first here, so flags and position sit one place later than in the mouse events.
  void update(float t, int32_t flags, int16_t x, int16_t y) override {
    call(ids().m_update, [&](JRIEnv*, JRIValue* args) {
      args[0] = floatValue(t);
      args[1] = intValue(flags);
      args[2] = shortValue(x);
      args[3] = shortValue(y);
    });
  }
  void animationStart(const Handout& animation) override { object(ids().m_animationStart, animation); }
  void animationStop(const Handout& animation) override { object(ids().m_animationStop, animation); }
  void animationLoop(const Handout& animation) override { object(ids().m_animationLoop, animation); }
  void animationOverrun(const Handout& animation) override { object(ids().m_animationOverrun, animation); }
  void animationEvent(const Handout& animation, const WideString& name) override {
    call(ids().m_animationEvent, [&](JRIEnv* env, JRIValue* args) {
      // Both references are made inside the callback, after call() has pushed its frame, so they
      // are freed with it; made before call(), they would belong to no frame of ours.
      args[0] = objectValue(handOver(env, animation));
      args[1] = objectValue(javaFromWide(env, name));
    });
  }
  void downloadReady(const Handout& item, int32_t status) override {
    objectAndInt(ids().m_downloadReady, item, status);
  }
  void downloadComplete(const Handout& item, int32_t status) override {
    objectAndInt(ids().m_downloadComplete, item, status);
  }
  void videoStart(const Handout& video) override { object(ids().m_videoStart, video); }
  void videoStop(const Handout& video) override { object(ids().m_videoStop, video); }
  void videoLoop(const Handout& video) override { object(ids().m_videoLoop, video); }

 private:
  // Calls the method with the arguments fill() writes, in a local frame of
  // its own: this thread is not inside a native call, so nothing else would
  // free the references made for the call. A Java exception the listener
  // throws is printed on the script's console and cleared.
  template <typename Fill>
  void call(JRIMethodID method, Fill&& fill) {
    JRIEnv* env = callingEnv();
    // A method without an ID makes the event a silent no-op.
    if (!env || method == JRI_NO_ID) return;
    // Not ours to report or clear: whoever is below on this thread posted it.
    if (env->functions->exceptionCheck(env)) return;
    // From here to popLocalFrame there must be no return, or the frame would stay pushed.
    if (!env->functions->pushLocalFrame(env, 8)) return;
    // Four is the most that an event fills (mouseWheel and update); an event with five arguments
    // needs a larger array.
    JRIValue args[4] = {};
    fill(env, args);
    // Making a wrapper or string can itself throw. The listener is then not called with half-made
    // arguments, and the exception goes on to be described below.
    if (!env->functions->exceptionCheck(env)) {
      jref self = env->functions->getGlobalRef(env, listener_);
      env->functions->callVoidMethod(env, self, method, args);
    }
    // Reached after a failed fill() as well as after the call. Nothing was pending on entry, so
    // whatever is pending now arose in between.
    env->functions->exceptionDescribe(env);
    env->functions->popLocalFrame(env);
  }
  // For events without arguments; the zeroed array is passed but the method reads none of it.
  void call(JRIMethodID method) {
    call(method, [](JRIEnv*, JRIValue*) {});
  }
  void mouse(JRIMethodID method, int32_t flags, int16_t x, int16_t y) {
    call(method, [&](JRIEnv*, JRIValue* args) {
      args[0] = intValue(flags);
      args[1] = shortValue(x);
      args[2] = shortValue(y);
    });
  }
  void object(JRIMethodID method, const Handout& handout) {
    // The wrapper is made on the thread that delivers the event, with that thread's environment.
    call(method, [&](JRIEnv* env, JRIValue* args) { args[0] = objectValue(handOver(env, handout)); });
  }
  void objectAndInt(JRIMethodID method, const Handout& handout, int32_t value) {
    call(method, [&](JRIEnv* env, JRIValue* args) {
      args[0] = objectValue(handOver(env, handout));
      args[1] = intValue(value);
    });
  }

  // Owned, and never null when built through makeJavaListener.
  JRIGlobalRef listener_;
};

}  // namespace

// A null reference gives no listener. Otherwise the result owns the reference, which is why the
// plug-in's addListener disposes of it only when no listener was kept.
std::unique_ptr<Listener> makeJavaListener(JRIGlobalRef listener) {
  return listener ? std::make_unique<JavaListener>(listener) : nullptr;
}

}  // namespace kwm::bridge
