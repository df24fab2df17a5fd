// The listener dispatcher with listeners of the test's own: which events
// reach whom, in what order, by which route, under which lock; the list's
// indexes; the catch-up of late listeners; what a disabled dispatcher and a
// released object's posted event do.
#include "bridge/listener_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "loop/locks.h"
#include "loop/main_thread_caller.h"
#include "platform/sync.h"
#include "platform/window.h"
#include "scene/animation.h"
#include "scene/peer_link.h"
#include "scene/world.h"
#include "world_host.h"

namespace kwm::bridge {
namespace {

using Lines = std::vector<std::string>;

class Host final : public host::WorldHost {
 public:
  // Shuts down while this class is still whole; once this body has ended, a virtual call would no
  // longer reach the override below.
  ~Host() override { shutdown(); }
  void requestRepaint() override {}
};

// A world object of any kind, for the arguments of events.
class Item final : public scene::WorldObject {
 public:
  // The kind is what the dispatcher has to go by with these objects: for a download event, an
  // image reaches the listener as an object and a material as null.
  explicit Item(scene::ObjectKind kind) : kind_(kind) {}
  scene::ObjectKind kind() const override { return kind_; }

 private:
  scene::ObjectKind kind_;
};

// Tells apart the three things a listener can be handed: no handle at all, a handle that still
// finds its object, and a handle whose object has been released ("gone").
std::string describe(const Handout& object) {
  if (!object.handle) return "null";
  // The table may only be searched under its mutex. Just the outcome of the lookup leaves the
  // locked scope, never the object's pointer.
  std::lock_guard lock(scene::handleTableMutex());
  return scene::lookUpHandle(object.handle).object ? "object" : "gone";
}

// Writes one line per call, "<id>:<event> <arguments>".
class Recorder final : public Listener {
 public:
  // Keeps a reference to the log, which must therefore outlive the listener. The optional callback
  // runs inside each event call, which lets a test look at locks or change the listener list in
  // the middle of a delivery.
  Recorder(std::string id, Lines& log, std::function<void()> onCall = {})
      : id_(std::move(id)), log_(log), onCall_(std::move(onCall)) {}
  // Destruction is logged like an event, so tests can check when the dispatcher lets go of a
  // listener and in what order.
  ~Recorder() override { log_.push_back(id_ + ":destroyed"); }

  void worldStart() override { add("worldStart"); }
  void worldComplete() override { add("worldComplete"); }
  void worldStop() override { add("worldStop"); }
  void mouseMove(int32_t f, int16_t x, int16_t y) override { add("mouseMove", mouse(f, x, y)); }
  void mouseLButtonDown(int32_t f, int16_t x, int16_t y) override { add("mouseLButtonDown", mouse(f, x, y)); }
  void mouseLButtonUp(int32_t f, int16_t x, int16_t y) override { add("mouseLButtonUp", mouse(f, x, y)); }
  void mouseRButtonDown(int32_t f, int16_t x, int16_t y) override { add("mouseRButtonDown", mouse(f, x, y)); }
  void mouseRButtonUp(int32_t f, int16_t x, int16_t y) override { add("mouseRButtonUp", mouse(f, x, y)); }
  void mouseMButtonDown(int32_t f, int16_t x, int16_t y) override { add("mouseMButtonDown", mouse(f, x, y)); }
  void mouseMButtonUp(int32_t f, int16_t x, int16_t y) override { add("mouseMButtonUp", mouse(f, x, y)); }
  void mouseWheel(int32_t f, int16_t x, int16_t y, int32_t d) override {
    add("mouseWheel", mouse(f, x, y) + " " + std::to_string(d));
  }
  void update(float t, int32_t f, int16_t x, int16_t y) override {
    // Logged as whole milliseconds, so that no float formatting gets into the expected text: 1.5 s
    // reads 1500.
    add("update", std::to_string(static_cast<int>(t * 1000)) + " " + mouse(f, x, y));
  }
  void animationStart(const Handout& a) override { add("animationStart", describe(a)); }
  void animationStop(const Handout& a) override { add("animationStop", describe(a)); }
  void animationLoop(const Handout& a) override { add("animationLoop", describe(a)); }
  void animationOverrun(const Handout& a) override { add("animationOverrun", describe(a)); }
  void animationEvent(const Handout& a, const WideString& name) override {
    add("animationEvent", describe(a) + " " + name.toUtf8());
  }
  void downloadReady(const Handout& o, int32_t s) override {
    add("downloadReady", describe(o) + " " + std::to_string(s));
  }
  void downloadComplete(const Handout& o, int32_t s) override {
    add("downloadComplete", describe(o) + " " + std::to_string(s));
  }
  void videoStart(const Handout& v) override { add("videoStart", describe(v)); }
  void videoStop(const Handout& v) override { add("videoStop", describe(v)); }
  void videoLoop(const Handout& v) override { add("videoLoop", describe(v)); }

 private:
  static std::string mouse(int32_t f, int16_t x, int16_t y) {
    return std::to_string(f) + " " + std::to_string(x) + " " + std::to_string(y);
  }
  void add(const std::string& event, const std::string& args = "") {
    // Logged before the callback runs, so whatever the callback sets off appears after the event
    // that caused it.
    log_.push_back(id_ + ":" + event + (args.empty() ? "" : " " + args));
    if (onCall_) onCall_();
  }

  std::string id_;
  Lines& log_;
  std::function<void()> onCall_;
};

// Runs every message this thread has been posted (the video events' route).
void runPosted() {
  // Peeking returns at once when the queue is empty, so this never blocks. The null window takes
  // in all of this thread's messages, including those posted while it is dispatching.
  plat::MSG message;
  while (plat::PeekMessageA(&message, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageA(&message);
}

class Dispatcher : public ::testing::Test {
 protected:
  void TearDown() override {
    // The dispatcher goes first, since its listeners write their "destroyed" lines into the log as
    // they die.
    dispatcher_.reset();
    log_.clear();
  }

  // Empties the log as it returns it, so each check sees only what was heard since the previous
  // one.
  Lines take() { return std::exchange(log_, {}); }
  int32_t add(const std::string& id, std::function<void()> onCall = {}) {
    return dispatcher_->addListener(std::make_unique<Recorder>(id, log_, std::move(onCall)));
  }
  // The order matters: a world start that arrives before enable() is dropped and not remembered.
  void start() {
    dispatcher_->enable();
    dispatcher_->worldStart(world_);
  }

  Lines log_;
  Host host_;
  scene::World world_;
  // Declared last and so destroyed first, while the log, the host and the world it was used with
  // still exist.
  std::unique_ptr<ListenerDispatcher> dispatcher_ = std::make_unique<ListenerDispatcher>(host_);
};

// Covers the three routes. World, mouse, update and download events are heard during the call
// itself, animation events only at the flush, and video events only once this thread's message
// queue has been run.
TEST_F(Dispatcher, EveryEventReachesEveryListenerInRegistrationOrderByItsRoute) {
  start();
  ASSERT_EQ(add("A"), 0);
  ASSERT_EQ(add("B"), 1);
  // Both listeners were added after the start and have already heard it as their catch-up; those
  // lines are thrown away here.
  take();
  scene::Animation animation;
  Item image(scene::ObjectKind::imageUrl), clipart(scene::ObjectKind::clipart),
      video(scene::ObjectKind::videoUrl), streamed(scene::ObjectKind::animationUrl),
      material(scene::ObjectKind::material);
  ListenerDispatcher& d = *dispatcher_;
  struct Case {
    const char* what;
    std::function<void()> raise;
    std::string heard;  // what each listener hears, after its id
  };
  const Case cases[] = {
      {"complete", [&] { d.worldComplete(world_); }, "worldComplete"},
      {"stop", [&] { d.worldStop(world_); }, "worldStop"},
      {"move", [&] { d.mouse(host::MouseEvent::move, 1, 10, 20, 0); }, "mouseMove 1 10 20"},
      {"l down", [&] { d.mouse(host::MouseEvent::lButtonDown, 4, 1, 2, 0); }, "mouseLButtonDown 4 1 2"},
      {"l up", [&] { d.mouse(host::MouseEvent::lButtonUp, 0, 1, 2, 0); }, "mouseLButtonUp 0 1 2"},
      {"r down", [&] { d.mouse(host::MouseEvent::rButtonDown, 8, 3, 4, 0); }, "mouseRButtonDown 8 3 4"},
      {"r up", [&] { d.mouse(host::MouseEvent::rButtonUp, 2, 3, 4, 0); }, "mouseRButtonUp 2 3 4"},
      {"m down", [&] { d.mouse(host::MouseEvent::mButtonDown, 16, 5, 6, 0); }, "mouseMButtonDown 16 5 6"},
      {"m up", [&] { d.mouse(host::MouseEvent::mButtonUp, 0, 5, 6, 0); }, "mouseMButtonUp 0 5 6"},
      // A captured pointer left of and above the plug-in arrives negative.
      {"wheel", [&] { d.mouse(host::MouseEvent::wheel, 0, -5, -7, -240); }, "mouseWheel 0 -5 -7 -240"},
      {"update", [&] { d.update(1.5f, 0, 0, 0); }, "update 1500 0 0 0"},
      {"image ready", [&] { d.downloadReady(image, 1); }, "downloadReady object 1"},
      {"clipart complete", [&] { d.downloadComplete(clipart, 0); }, "downloadComplete object 0"},
      {"video ready", [&] { d.downloadReady(video, 1); }, "downloadReady object 1"},
      {"streamed complete", [&] { d.downloadComplete(streamed, 1); }, "downloadComplete object 1"},
      // Not a download item: the listener gets null.
      {"material complete", [&] { d.downloadComplete(material, 0); }, "downloadComplete null 0"},
      {"animation start",
       [&] {
         d.animationStart(animation);
         d.flushAnimationEvents();
       },
       "animationStart object"},
      {"animation stop",
       [&] {
         d.animationStop(animation);
         d.flushAnimationEvents();
       },
       "animationStop object"},
      {"animation loop",
       [&] {
         d.animationLoop(animation);
         d.flushAnimationEvents();
       },
       "animationLoop object"},
      {"animation event",
       [&] {
         d.animationEvent(animation, WideString(u"half"));
         d.flushAnimationEvents();
       },
       "animationEvent object half"},
      {"video start",
       [&] {
         d.videoStart(video);
         runPosted();
       },
       "videoStart object"},
      {"video stop",
       [&] {
         d.videoStop(video);
         runPosted();
       },
       "videoStop object"},
      {"video loop",
       [&] {
         d.videoLoop(video);
         runPosted();
       },
       "videoLoop object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.raise();
    // A has the lower index and must come first, with the same arguments as B.
    EXPECT_EQ(take(), (Lines{"A:" + c.heard, "B:" + c.heard}));
  }
}

TEST_F(Dispatcher, RemovingAListenerLeavesItsSlotEmptyAndTheOtherIndexesAlone) {
  start();
  ASSERT_EQ(add("A"), 0);
  ASSERT_EQ(add("B"), 1);
  take();
  dispatcher_->removeListener(0);
  EXPECT_EQ(take(), Lines{"A:destroyed"});
  // An empty slot, and indexes never handed out, change nothing.
  for (int32_t index : {0, -1, 2, 1000}) dispatcher_->removeListener(index);
  EXPECT_TRUE(take().empty());
  dispatcher_->mouse(host::MouseEvent::move, 0, 1, 1, 0);
  EXPECT_EQ(take(), Lines{"B:mouseMove 0 1 1"});
  // Indexes are never used again; B is still index 1.
  EXPECT_EQ(add("C"), 2);
  // Drops the catch-up C got on joining, so that the next check sees only the removal.
  take();
  dispatcher_->removeListener(1);
  EXPECT_EQ(take(), Lines{"B:destroyed"});
  dispatcher_->worldStop(world_);
  EXPECT_EQ(take(), Lines{"C:worldStop"});
}

TEST_F(Dispatcher, ALateListenerAloneCatchesUpOnTheWorldsStartAndCompletion) {
  struct Case {
    const char* what;
    bool started, completed;
    Lines heard;
  };
  const Case cases[] = {
      {"before the world", false, false, {}},
      {"started", true, false, {"late:worldStart"}},
      {"complete", true, true, {"late:worldStart", "late:worldComplete"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a dispatcher that has seen no world. Replacing the previous one destroys its
    // listeners, and the take() further down clears the lines they leave.
    dispatcher_ = std::make_unique<ListenerDispatcher>(host_);
    add("early");
    dispatcher_->enable();
    if (c.started) dispatcher_->worldStart(world_);
    if (c.completed) dispatcher_->worldComplete(world_);
    take();
    EXPECT_EQ(add("late"), 1);
    // The whole log is compared, so a catch-up that reached the early listener a second time would
    // fail as well.
    EXPECT_EQ(take(), c.heard);
  }
}

TEST_F(Dispatcher, EventsBeforeTheFirstWorldIsReadyAreDropped) {
  add("A");
  scene::Animation animation;
  Item video(scene::ObjectKind::videoUrl);
  dispatcher_->worldStart(world_);
  dispatcher_->worldComplete(world_);
  dispatcher_->mouse(host::MouseEvent::lButtonDown, 4, 1, 1, 0);
  dispatcher_->update(0.5f, 0, 0, 0);
  dispatcher_->downloadReady(video, 1);
  dispatcher_->animationStart(animation);
  dispatcher_->videoStart(video);
  // Nothing is kept for later either.
  dispatcher_->enable();
  dispatcher_->flushAnimationEvents();
  runPosted();
  EXPECT_TRUE(take().empty());
  // The start raised before enable() left no trace in the dispatcher, which is why the late
  // listener below gets no catch-up.
  EXPECT_FALSE(dispatcher_->worldStarted());
  EXPECT_EQ(add("late"), 1);
  EXPECT_TRUE(take().empty());
}

TEST_F(Dispatcher, AnimationEventsWaitForTheFlushAndComeInRaiseOrderBeforeTheUpdate) {
  start();
  add("A");
  add("B");
  take();
  scene::Animation first, second;
  dispatcher_->animationStart(first);
  dispatcher_->animationEvent(first, WideString(u"go"));
  // A different animation, raised last: the order kept is that of raising, whichever animation an
  // event belongs to.
  dispatcher_->animationLoop(second);
  EXPECT_TRUE(take().empty());
  // What the model update does after the animation step.
  dispatcher_->flushAnimationEvents();
  dispatcher_->update(0.25f, 0, 0, 0);
  // Each event goes to every listener before the next one starts, so the lines alternate between A
  // and B.
  EXPECT_EQ(take(), (Lines{"A:animationStart object", "B:animationStart object", "A:animationEvent object go",
                           "B:animationEvent object go", "A:animationLoop object", "B:animationLoop object",
                           "A:update 250 0 0 0", "B:update 250 0 0 0"}));
  // The first flush emptied the queue; a second one must not repeat anything.
  dispatcher_->flushAnimationEvents();
  EXPECT_TRUE(take().empty());
}

// Both events are posted while the video exists and dispatched after it is gone. The messages do
// run, but they must find that their object has been released and call no listener.
TEST_F(Dispatcher, APostedVideoEventWhoseVideoIsReleasedFirstReachesNobody) {
  start();
  add("A");
  take();
  auto video = std::make_unique<Item>(scene::ObjectKind::videoUrl);
  dispatcher_->videoStop(*video);
  dispatcher_->videoLoop(*video);
  video.reset();
  runPosted();
  EXPECT_TRUE(take().empty());
}

// The listeners belong to the thread that runs the message loop, so update() called from another
// thread has to wait for this one to serve it.
TEST_F(Dispatcher, TheUpdateFromAnotherThreadWaitsUntilTheListenersHaveRun) {
  start();
  add("A");
  take();
  const plat::DWORD ui = plat::GetCurrentThreadId();
  // A message number of the test's own, posted after update() has returned, to end the loop below.
  constexpr plat::UINT kDone = plat::WM_USER + 77;
  std::atomic<bool> returned{false};
  std::thread updater([&] {
    dispatcher_->update(2.0f, 4, 7, 9);
    returned = true;
    plat::PostThreadMessageA(ui, kDone, 0, 0);
  });
  plat::MSG message;
  // The messages must be dispatched before the join: the updater is waiting for this thread, and
  // joining first would leave each waiting for the other. If update() returned early, kDone could
  // end the loop before A had been called, and the log would be empty.
  while (plat::GetMessageA(&message, nullptr, 0, 0) > 0 && message.message != kDone)
    plat::DispatchMessageA(&message);
  updater.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(take(), Lines{"A:update 2000 4 7 9"});
}

// Whether another thread could take the mutex now.
bool lockIsFree(plat::HANDLE mutex) {
  plat::DWORD r = plat::WAIT_FAILED;
  // The probe needs its own thread because a mutex can be taken again by the thread that already
  // owns it, so asking from the listener's thread would always say free. The timeout of 0 makes it
  // a test and not a wait, and a mutex it did get is released at once.
  std::thread probe([&] {
    r = plat::WaitForSingleObject(mutex, 0);
    if (r == plat::WAIT_OBJECT_0) plat::ReleaseMutex(mutex);
  });
  probe.join();
  return r == plat::WAIT_OBJECT_0;
}

TEST_F(Dispatcher, ListenersRunWithTheStartedWorldLocked) {
  std::vector<bool> locked;
  // Runs inside A's event call, so it records the state of the lock during the delivery, not after
  // it.
  add("A", [&] { locked.push_back(!lockIsFree(world_.lockHandle())); });
  dispatcher_->enable();
  // Before the world is known, no lock is taken.
  dispatcher_->mouse(host::MouseEvent::move, 0, 0, 0, 0);
  dispatcher_->worldStart(world_);
  dispatcher_->mouse(host::MouseEvent::move, 0, 0, 0, 0);
  // In order: the move before any world, the world start itself, and the move after it. The start
  // already runs under the lock of the world it announces.
  EXPECT_EQ(locked, (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(lockIsFree(world_.lockHandle()));
}

TEST_F(Dispatcher, AListenerMayRemoveListenersAndAddOnesWhileAnEventIsDelivered) {
  start();
  // Keeps A's callback idle during its own catch-up call, which comes before B has been added.
  bool armed = false;
  add("A", [&] {
    if (!armed) return;
    // Cleared first, so that the changes below are made only once.
    armed = false;
    // Itself and the next one: neither hears more, and both go once the
    // event is over (not while A's call is still running).
    dispatcher_->removeListener(0);
    dispatcher_->removeListener(1);
    // Heard from the next event on, after its catch-up.
    EXPECT_EQ(add("C"), 2);
  });
  add("B");
  take();
  armed = true;
  dispatcher_->worldStop(world_);
  // A hears the stop and makes its changes. C joins at once and catches up on the start, but is
  // not given the stop being delivered. B, already removed, hears nothing. Only after the delivery
  // are A and B destroyed, in index order.
  EXPECT_EQ(take(), (Lines{"A:worldStop", "C:worldStart", "A:destroyed", "B:destroyed"}));
  dispatcher_->worldStop(world_);
  EXPECT_EQ(take(), Lines{"C:worldStop"});
  // Slots are not reclaimed: the two emptied ones still count beside C's, which keeps C at index
  // 2.
  EXPECT_EQ(dispatcher_->slotCount(), 3u);
}

TEST_F(Dispatcher, DestroyingTheDispatcherDestroysItsListenersAndItsQueuedEvents) {
  start();
  add("A");
  add("B");
  // Outside a delivery the removal destroys A at once, and the take() below drops that line.
  dispatcher_->removeListener(0);
  take();
  scene::Animation animation;
  dispatcher_->animationStart(animation);
  dispatcher_.reset();
  // Only B is left to destroy: A's empty slot adds no second line, and the animation event still
  // in the queue is discarded, not delivered.
  EXPECT_EQ(take(), Lines{"B:destroyed"});
}

}  // namespace
}  // namespace kwm::bridge
