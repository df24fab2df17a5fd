/*
 * Checks that a call object handed to MainThreadCaller runs on the thread that created the caller
 * and is then deleted. A sent call is finished when send() returns; a posted one waits until that
 * thread dispatches messages. LoggedCall records its runs, deletion and thread in a CallLog,
 * LambdaThread supplies the second thread, and pumpPosted() plays the message loop.
 */
#include "loop/main_thread_caller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "loop/thread_object.h"
#include "loop/window_class.h"

namespace kwm::loop {
namespace {

// Kept apart from the call object, which is already deleted by the time a test looks at the
// results.
struct CallLog {
  std::atomic<int> runs{0};
  std::atomic<int> deletes{0};
  std::atomic<plat::DWORD> thread{0};
  // Deleted only after it ran.
  std::atomic<bool> deletedAfterRun{false};
};

class LoggedCall final : public CallObject {
 public:
  explicit LoggedCall(CallLog& log) : log_(log) {}
  ~LoggedCall() override {
    // Evaluated at deletion, so it stays false for a call that was dropped without running.
    log_.deletedAfterRun = log_.runs.load() > 0;
    ++log_.deletes;
  }
  void run() override {
    log_.thread = plat::GetCurrentThreadId();
    ++log_.runs;
  }

 private:
  CallLog& log_;
};

class LambdaThread final : public ThreadObject {
 public:
  explicit LambdaThread(std::function<void()> body) : body_(std::move(body)) {}
  // Joins here and not in a base destructor, because the thread uses body_ and the overridden
  // run(), which are gone once this destructor has finished.
  ~LambdaThread() override { join(15000); }

 protected:
  void run() override { body_(); }

 private:
  std::function<void()> body_;
};

// Runs the posted messages waiting for this thread.
void pumpPosted() {
  // PeekMessageA returns at once when the queue is empty, so this loop ends where GetMessageA
  // would block.
  plat::MSG message;
  while (plat::PeekMessageA(&message, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageA(&message);
}

TEST(WindowClass, NameIsAtlAndEightUpperCaseHexDigits) {
  EXPECT_STREQ(windowClassName(WindowKind::mainThreadCaller).text, "ATL:4B570001");
  // The value has only six digits, so two leading zeros fill it up to eight.
  EXPECT_STREQ(windowClassName(static_cast<WindowKind>(0xABCDEFu)).text, "ATL:00ABCDEF");
}

TEST(WindowClass, RegisteredOnceWithTheModuleStyles) {
  MainThreadCaller caller;
  ASSERT_NE(caller.window(), nullptr);
  // A second registration finds the class and keeps it.
  EXPECT_TRUE(ensureWindowClass(WindowKind::mainThreadCaller, plat::DefWindowProcA));
  plat::WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  ASSERT_TRUE(plat::GetClassInfoExA(nullptr, "ATL:4B570001", &wc));
  EXPECT_EQ(wc.style, plat::CS_HREDRAW | plat::CS_VREDRAW | plat::CS_DBLCLKS);
  // The second registration offered DefWindowProcA; finding another procedure shows that the
  // existing class was not replaced.
  EXPECT_NE(wc.lpfnWndProc, plat::DefWindowProcA);
}

TEST(MainThreadCaller, WindowIsAHiddenTopLevelWindowOfThisThread) {
  MainThreadCaller caller;
  ASSERT_TRUE(plat::IsWindow(caller.window()));
  EXPECT_FALSE(plat::IsWindowVisible(caller.window()));
  EXPECT_EQ(plat::GetParent(caller.window()), nullptr);
  EXPECT_EQ(plat::GetWindowThreadProcessId(caller.window(), nullptr), plat::GetCurrentThreadId());
}

TEST(MainThreadCaller, SendFromTheUiThreadRunsAtOnce) {
  MainThreadCaller caller;
  CallLog log;
  EXPECT_TRUE(caller.send(new LoggedCall(log)));
  EXPECT_EQ(log.runs.load(), 1);
  EXPECT_EQ(log.deletes.load(), 1);
  EXPECT_TRUE(log.deletedAfterRun.load());
  EXPECT_EQ(log.thread.load(), plat::GetCurrentThreadId());
}

TEST(MainThreadCaller, SendFromAnotherThreadRunsOnTheUiThreadBeforeReturning) {
  MainThreadCaller caller;
  CallLog log;
  // Starts at -1 to tell a send() that never returned from one that returned before the call ran,
  // which would store 0.
  std::atomic<int> runsSeenAfterSend{-1};
  LambdaThread sender([&] {
    caller.send(new LoggedCall(log));
    runsSeenAfterSend = log.runs.load();
  });
  ASSERT_TRUE(sender.start());
  // The sender is blocked until this thread handles its message, so a join that did not dispatch
  // would leave both threads waiting for each other.
  sender.join(15000);  // dispatches the sent call
  EXPECT_EQ(runsSeenAfterSend.load(), 1);
  EXPECT_EQ(log.deletes.load(), 1);
  EXPECT_EQ(log.thread.load(), plat::GetCurrentThreadId());
}

TEST(MainThreadCaller, PostRunsWhenTheUiThreadDispatches) {
  MainThreadCaller caller;
  CallLog log;
  LambdaThread poster([&] { EXPECT_TRUE(caller.post(new LoggedCall(log))); });
  ASSERT_TRUE(poster.start());
  poster.join(15000);
  // Joining lets sent calls through but leaves posted ones in the queue, so nothing has run yet.
  EXPECT_EQ(log.runs.load(), 0);
  pumpPosted();
  EXPECT_EQ(log.runs.load(), 1);
  EXPECT_EQ(log.deletes.load(), 1);
  EXPECT_TRUE(log.deletedAfterRun.load());
  EXPECT_EQ(log.thread.load(), plat::GetCurrentThreadId());
}

TEST(MainThreadCaller, PostedCallsLostWithTheCallerAreDeletedNotRun) {
  CallLog lost;
  CallLog ran;
  {
    MainThreadCaller caller;
    caller.post(new LoggedCall(ran));
    pumpPosted();
    caller.post(new LoggedCall(lost));
    // Both calls are still queued when the block ends and the caller is destroyed. The call that
    // ran earlier must not be deleted a second time.
    caller.post(new LoggedCall(lost));
  }
  EXPECT_EQ(lost.runs.load(), 0);
  EXPECT_EQ(lost.deletes.load(), 2);
  EXPECT_EQ(ran.runs.load(), 1);
  EXPECT_EQ(ran.deletes.load(), 1);
  // Nothing of the dead window is left to run.
  pumpPosted();
  EXPECT_EQ(lost.runs.load(), 0);
}

}  // namespace
}  // namespace kwm::loop
