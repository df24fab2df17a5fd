/*
 * Runs closures on a ThreadObject and checks its priority, handle and id before, during and after
 * a run, and how join waits. A closure given to LambdaThread becomes the thread's body, while one
 * wrapped in a FunctionCall is sent through MainThreadCaller and runs on the joining thread. The
 * closures capture test locals by reference, so the thread has to end before those locals do.
 */
#include "loop/thread_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "loop/main_thread_caller.h"

namespace kwm::loop {
namespace {

class LambdaThread final : public ThreadObject {
 public:
  explicit LambdaThread(std::function<void()> body) : body_(std::move(body)) {}
  // Joins in this destructor, because body_ is destroyed before the base destructor runs and a
  // thread still inside run() would be calling a dead function.
  ~LambdaThread() override { join(15000); }

 protected:
  void run() override { body_(); }

 private:
  std::function<void()> body_;
};

class FunctionCall final : public CallObject {
 public:
  explicit FunctionCall(std::function<void()> f) : f_(std::move(f)) {}
  void run() override { f_(); }

 private:
  std::function<void()> f_;
};

TEST(ThreadObject, RunsItsBodyOnANewThreadAtTheLowestPriorityByDefault) {
  std::atomic<plat::DWORD> ranOn{0};
  // Manual-reset and unsignalled: it holds the body in its wait, so the checks after start() look
  // at a live thread.
  plat::HANDLE release = plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr);
  LambdaThread thread([&] {
    ranOn = plat::GetCurrentThreadId();
    plat::WaitForSingleObject(release, plat::INFINITE);
  });
  EXPECT_EQ(thread.priority(), plat::THREAD_PRIORITY_LOWEST);
  EXPECT_FALSE(thread.isRunning());
  ASSERT_TRUE(thread.start());
  EXPECT_TRUE(thread.isRunning());
  EXPECT_EQ(plat::GetThreadPriority(thread.handle()), plat::THREAD_PRIORITY_LOWEST);
  plat::SetEvent(release);
  // Read before the join, which resets the id to 0.
  const plat::DWORD id = thread.threadId();
  thread.join(15000);
  EXPECT_FALSE(thread.isRunning());
  EXPECT_EQ(thread.threadId(), 0u);
  EXPECT_EQ(ranOn.load(), id);
  EXPECT_NE(id, plat::GetCurrentThreadId());
  EXPECT_EQ(thread.handle(), nullptr);
  plat::CloseHandle(release);
}

TEST(ThreadObject, JoinWithoutAThreadReturnsAtOnce) {
  LambdaThread thread([] {});
  thread.join(1);
  EXPECT_FALSE(thread.isRunning());
}

// The thread ends only after three calls that it sends to this thread have run;
// the join, with a slice far shorter than the whole wait, must deliver them and
// keep waiting through every slice it runs out of.
TEST(ThreadObject, JoinDeliversSentMessagesAndNeverGivesUp) {
  MainThreadCaller caller;
  const plat::DWORD self = plat::GetCurrentThreadId();
  std::atomic<int> runOnJoiner{0};
  std::atomic<bool> finished{false};
  LambdaThread thread([&] {
    for (int i = 0; i < 3; ++i) {
      caller.send(new FunctionCall([&] {
        // Counts only calls that run on the joining thread; one run on the worker would leave the
        // total below 3.
        if (plat::GetCurrentThreadId() == self) ++runOnJoiner;
      }));
    }
    finished = true;
  });
  ASSERT_TRUE(thread.start());
  thread.join(1);
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(runOnJoiner.load(), 3);
}

}  // namespace
}  // namespace kwm::loop
