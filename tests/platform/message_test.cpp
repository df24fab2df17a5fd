// Message queues: sent and posted messages, the two kinds of wait, WM_QUIT.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/sync.h"
#include "platform/window.h"
#include "window_recorder.h"

namespace {

using namespace plat;
using testing_platform::createRecorded;
using testing_platform::Event;
using testing_platform::pump;
using testing_platform::Recorder;
using testing_platform::Worker;

// A message number apart from WM_USER, so the WM_USER handlers leave it alone and the WM_USER
// counts do not change. It is sent to a window whose own thread is about to block in SendMessageA:
// that the ping returns shows the thread has got that far.
constexpr UINT kPing = WM_USER + 1;

// How the module takes a world lock on the UI thread.
void dispatchingLock(HANDLE mutex) {
  for (;;) {
    // With one handle, WAIT_OBJECT_0 means this thread now owns the mutex, and WAIT_OBJECT_0 + 1
    // means a sent message is pending.
    DWORD r = MsgWaitForMultipleObjects(1, &mutex, FALSE, INFINITE, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0) return;
    ASSERT_EQ(r, WAIT_OBJECT_0 + 1);
    MSG msg;
    // Called for its side effect: a peek runs pending sent messages before it looks at the queue.
    // Without it a holder blocked in its send would never release the mutex. PM_NOREMOVE leaves
    // posted messages for the normal loop.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
}

// Builds the cycle that a plain wait would turn into a deadlock: the holder owns the mutex and
// sends to our window, while this thread wants the mutex.
TEST(Messages, DispatchingWaitRunsWhatTheHolderSends) {
  Recorder recorder;
  HWND window = createRecorded(recorder);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  std::atomic<bool> acquired{false};
  recorder.setHandler([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_USER) return std::nullopt;
    // The flag is raised only after dispatchingLock returns, so this shows that the handler ran
    // inside the wait.
    EXPECT_FALSE(acquired.load());
    return 7;
  });
  Event held;
  LRESULT answer = 0;
  Worker holder([&] {
    WaitForSingleObject(mutex, INFINITE);
    // Set only once the mutex is taken. If this thread got the mutex first, the holder would wait
    // for it while we wait in join.
    held.set();
    answer = SendMessageA(window, WM_USER, 1, 2);
    ReleaseMutex(mutex);
    return 0u;
  });
  held.wait();
  dispatchingLock(mutex);
  acquired = true;
  holder.join();
  EXPECT_EQ(answer, 7);
  auto seen = recorder.seen();
  ASSERT_EQ(recorder.count(WM_USER), 1u);
  for (const auto& s : seen) {
    // The recorder was not cleared after the window was created, so other messages may be in the
    // list.
    if (s.message != WM_USER) continue;
    EXPECT_EQ(s.thread, GetCurrentThreadId());
    EXPECT_TRUE(s.inSend);
    EXPECT_EQ(s.wParam, 1u);
    EXPECT_EQ(s.lParam, 2);
  }
  // Only the owning thread can release a mutex, so success shows that dispatchingLock really took
  // it.
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(Messages, PlainWaitRunsNoSentMessage) {
  Recorder recorder;
  HWND window = createRecorded(recorder);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> waitEnded{false};
  std::atomic<bool> ranDuringWait{false};
  recorder.setHandler([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_USER) return std::nullopt;
    // Stores true if the handler runs before the plain wait has returned. It is checked at the end
    // of the test.
    ranDuringWait = !waitEnded.load();
    return 5;
  });

  Recorder senderRecorder;
  HWND senderWindow = nullptr;
  Event senderReady;
  LRESULT answer = 0;
  Worker sender([&] {
    // Created on the sender's thread, so that the ping has to be handled by that thread.
    senderWindow = createRecorded(senderRecorder);
    senderReady.set();
    answer = SendMessageA(window, WM_USER, 0, 0);
    return 0u;
  });
  senderReady.wait();
  // The sender can only answer this ping from inside its own SendMessageA, so
  // once it is answered the message for us is in our queue.
  Worker releaser([&] {
    SendMessageA(senderWindow, kPing, 0, 0);
    SetEvent(release);
    return 0u;
  });

  EXPECT_EQ(WaitForSingleObject(release, INFINITE), WAIT_OBJECT_0);
  waitEnded = true;
  // The message is already queued here, so a count of zero shows that the plain wait held it back.
  EXPECT_EQ(recorder.count(WM_USER), 0u);
  // A dispatching wait reports the pending message and leaves it alone.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE), WAIT_OBJECT_0);
  EXPECT_EQ(recorder.count(WM_USER), 0u);
  MSG msg;
  // There is no posted message to report, hence FALSE, yet the call still runs the sent one: the
  // count goes from 0 to 1.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(recorder.count(WM_USER), 1u);
  // The sender can end only because the peek above answered it. Joining before that would block
  // both threads.
  sender.join();
  releaser.join();
  EXPECT_EQ(answer, 5);
  EXPECT_FALSE(ranDuringWait.load());
  EXPECT_EQ(senderRecorder.count(kPing), 1u);
  CloseHandle(release);
}

// Stopping an update thread that is blocked sending to the UI thread: the
// joining UI thread runs the send, and the thread can then end.
TEST(Messages, DispatchingJoinRunsWhatTheEndingThreadSends) {
  Recorder recorder;
  HWND window = createRecorded(recorder);
  // Drops what window creation recorded, so that the whole list can be compared at the end.
  recorder.clear();
  recorder.setHandler([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER) return 42;
    return std::nullopt;
  });
  // The answer becomes the thread's exit code, so the 42 read below has gone from the handler
  // through the send to the thread's end.
  Worker sender([&] { return static_cast<unsigned>(SendMessageA(window, WM_USER, 0, 0)); });
  HANDLE thread = sender.handle();
  DWORD r;
  while ((r = MsgWaitForMultipleObjects(1, &thread, FALSE, 15000, QS_SENDMESSAGE)) != WAIT_OBJECT_0) {
    // A failed wait returns at once, so without this check the loop would spin forever.
    ASSERT_NE(r, WAIT_FAILED);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(recorder.messages(), (std::vector<UINT>{WM_USER}));
  DestroyWindow(window);
}

TEST(Messages, SendFromTheOwningThreadRunsAtOnce) {
  Recorder recorder;
  HWND window = createRecorded(recorder);
  recorder.setHandler([](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER) return static_cast<LRESULT>(w * 3);
    return std::nullopt;
  });
  recorder.clear();
  EXPECT_EQ(SendMessageA(window, WM_USER, 4, 0), 12);
  auto seen = recorder.seen();
  ASSERT_EQ(seen.size(), 1u);
  // A send within one thread calls the window procedure directly, so it does not count as being in
  // a send. The send from another thread in the first test does.
  EXPECT_FALSE(seen[0].inSend);
  EXPECT_EQ(seen[0].thread, GetCurrentThreadId());
  DestroyWindow(window);
}

TEST(Messages, PostedMessagesRunInOrderAtTheNextPump) {
  Recorder recorder;
  HWND window = createRecorded(recorder);
  recorder.clear();
  EXPECT_TRUE(PostMessageA(window, WM_USER + 10, 0, 0));
  EXPECT_TRUE(PostMessageA(window, WM_USER + 11, 0, 0));
  Worker other([&] { return static_cast<unsigned>(PostMessageA(window, WM_USER + 12, 0, 0)); });
  // Joining here fixes the order, making this post the third. A plain join is enough, since a post
  // does not wait for the receiver.
  other.join();
  EXPECT_TRUE(recorder.messages().empty());
  EXPECT_EQ(pump(), 3);
  EXPECT_EQ(recorder.messages(), (std::vector<UINT>{WM_USER + 10, WM_USER + 11, WM_USER + 12}));
  for (const auto& s : recorder.seen()) EXPECT_FALSE(s.inSend);
  DestroyWindow(window);
}

TEST(Messages, PeekWithoutRemovingDeliversSentMessages) {
  Recorder recorder;
  HWND window = createRecorded(recorder);
  recorder.setHandler([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER) return 9;
    return std::nullopt;
  });
  recorder.clear();
  PostMessageA(window, WM_USER + 20, 0, 0);
  LRESULT answer = 0;
  Worker sender([&] {
    answer = SendMessageA(window, WM_USER, 0, 0);
    return 0u;
  });
  // Holds the test until the send is pending. The mask leaves out posted messages, so the one
  // queued above cannot end this wait early.
  ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE), WAIT_OBJECT_0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 20);
  // Only the sent message reached the window. The posted one was reported by the peek but never
  // dispatched.
  EXPECT_EQ(recorder.messages(), (std::vector<UINT>{WM_USER}));
  sender.join();
  EXPECT_EQ(answer, 9);
  // The posted message is still there.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 20);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(window);
}

TEST(Messages, ThreadsSendingToEachOtherDoNotDeadlock) {
  auto tenTimes = [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER) return static_cast<LRESULT>(w * 10);
    return std::nullopt;
  };
  Recorder mine;
  Recorder theirs;
  mine.setHandler(tenTimes);
  theirs.setHandler(tenTimes);
  HWND myWindow = createRecorded(mine);
  HWND theirWindow = nullptr;
  Event ready;
  Event go;
  Event finished;
  LRESULT theirAnswer = 0;
  Worker other([&] {
    theirWindow = createRecorded(theirs);
    ready.set();
    // Holds the thread back until the other side is about to send too, so that the two sends can
    // overlap.
    go.wait();
    // Answers are ten times wParam: 2 gives 20 here and 1 gives 10 for the other side, so mixed-up
    // answers would show.
    theirAnswer = SendMessageA(myWindow, WM_USER, 2, 0);
    // Either send may be answered before its sender has run the other one, so
    // both keep answering until both are done.
    HANDLE f = finished.handle();
    while (MsgWaitForMultipleObjects(1, &f, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
      MSG msg;
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    return 0u;
  });
  ready.wait();
  go.set();
  LRESULT myAnswer = SendMessageA(theirWindow, WM_USER, 1, 0);
  // Set only after our own send has returned, because the other thread has to keep answering until
  // then.
  finished.set();
  // Joined as the module joins: its send may still wait for us.
  HANDLE t = other.handle();
  while (MsgWaitForMultipleObjects(1, &t, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
  EXPECT_EQ(myAnswer, 10);
  EXPECT_EQ(theirAnswer, 20);
  EXPECT_EQ(mine.count(WM_USER), 1u);
  EXPECT_EQ(theirs.count(WM_USER), 1u);
  // Only the thread that created a window may destroy it, so theirWindow is left to go with its
  // own thread.
  DestroyWindow(myWindow);
}

// The two ways a receiver can vanish while a send to its window is still unanswered.
enum class Fate { ThreadEnds, WindowDestroyed };

TEST(Messages, SendAnswersZeroWhenTheReceiverGoesFirst) {
  for (Fate fate : {Fate::ThreadEnds, Fate::WindowDestroyed}) {
    SCOPED_TRACE(fate == Fate::ThreadEnds ? "thread ends" : "window destroyed");
    Recorder target;
    target.setHandler([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_USER) return 1;
      return std::nullopt;
    });
    HWND window = nullptr;
    Event created;
    Event gone;
    Event stay;
    Worker owner([&] {
      window = createRecorded(target);
      created.set();
      gone.wait();  // plain: never handles the message
      if (fate == Fate::WindowDestroyed) {
        DestroyWindow(window);
        // Keeps the thread alive, so in this case the zero answer comes from the window's
        // destruction and not from the thread's end.
        stay.wait();
      }
      return 0u;
    });
    created.wait();
    Recorder mine;
    HWND myWindow = createRecorded(mine);
    Worker trigger([&] {
      SendMessageA(myWindow, kPing, 0, 0);  // answered only once our send is queued
      gone.set();
      return 0u;
    });
    // The handler would answer 1, so 0 means that the message was given up and not handled.
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(target.count(WM_USER), 0u);
    EXPECT_FALSE(IsWindow(window));
    // Must come before the join, or the owner would never end in the WindowDestroyed case. Nothing
    // waits for it in the other case.
    stay.set();
    owner.join();
    trigger.join();
    EXPECT_EQ(target.count(WM_NCDESTROY), 1u);
    DestroyWindow(myWindow);
  }
}

TEST(Messages, QuitComesAfterPostedMessagesAndBeforePaint) {
  Recorder recorder;
  HWND window = createRecorded(recorder);
  pump();
  PostMessageA(window, WM_USER, 0, 0);
  InvalidateRect(window, nullptr, FALSE);
  // Quit is reported only when no posted message is left, and paint comes after both. The order of
  // these three calls is not what decides the result.
  PostQuitMessage(3);
  MSG msg{};
  EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER);
  // GetMessageA returns zero for WM_QUIT, with the exit code 3 in wParam. Quit is reported once,
  // so the next call moves on to the paint.
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_PAINT);
  EXPECT_EQ(msg.hwnd, window);
  // WM_PAINT keeps being reported while the window has an update region, so the dispatch has to
  // clear it for the peek below to find nothing.
  DispatchMessageA(&msg);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(window);
}

TEST(Messages, FiltersPickByWindowAndRange) {
  Recorder recorder;
  HWND a = createRecorded(recorder);
  HWND b = createRecorded(recorder);
  pump();
  PostMessageA(a, WM_USER + 1, 0, 0);
  PostMessageA(b, WM_USER + 2, 0, 0);
  // With no window, the message goes to the calling thread's own queue.
  PostMessageA(nullptr, WM_USER + 3, 0, 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2);
  // The window value -1 picks only messages that have no window, so the older one for a is passed
  // over.
  ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(intptr_t{-1}), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3);
  EXPECT_EQ(msg.hwnd, nullptr);
  // Only WM_USER + 1 is left, just below the range. Both bounds are inclusive, so the equal bounds
  // in the next call pick exactly that message.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 9, PM_REMOVE));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  DestroyWindow(a);
  // A destroyed window is no filter.
  EXPECT_EQ(GetMessageA(&msg, a, 0, 0), -1);
  DestroyWindow(b);
}

TEST(Messages, GetMessageSleepsUntilAPostArrives) {
  Recorder recorder;
  HWND window = createRecorded(recorder);
  pump();
  // The post may land before or during GetMessageA, and the result must be the same.
  Worker poster([&] { return static_cast<unsigned>(PostMessageA(window, WM_USER + 5, 6, 7)); });
  MSG msg{};
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(msg.message, WM_USER + 5);
  EXPECT_EQ(msg.wParam, 6u);
  EXPECT_EQ(msg.lParam, 7);
  DestroyWindow(window);
}

TEST(Messages, ThreadMessagesReachOnlyLiveThreads) {
  Event posted;
  MSG got{};
  Worker receiver([&] {
    posted.wait();
    GetMessageA(&got, nullptr, 0, 0);
    return 0u;
  });
  // The receiver makes its first message call only after the event below, so the message has to be
  // accepted and kept until then.
  EXPECT_TRUE(PostThreadMessageA(receiver.id(), WM_USER + 30, 1, 2));
  posted.set();
  receiver.join();
  EXPECT_EQ(got.hwnd, nullptr);
  EXPECT_EQ(got.message, WM_USER + 30);
  // The thread has been joined, so its id no longer names a live thread and the post must fail.
  EXPECT_FALSE(PostThreadMessageA(receiver.id(), WM_USER, 0, 0));
  EXPECT_FALSE(PostThreadMessageA(0, WM_USER, 0, 0));
}

TEST(Messages, MessagesPostedToADestroyedWindowAreDropped) {
  Recorder recorder;
  HWND window = createRecorded(recorder);
  HWND other = createRecorded(recorder);
  pump();
  PostMessageA(window, WM_USER, 0, 0);
  PostMessageA(other, WM_USER + 1, 0, 0);
  DestroyWindow(window);
  EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
  // Drops what creation and destruction recorded, leaving only what the pump delivers.
  recorder.clear();
  // Two messages were posted, but the one for the destroyed window went with it.
  EXPECT_EQ(pump(), 1);
  EXPECT_EQ(recorder.messages(), (std::vector<UINT>{WM_USER + 1}));
  DestroyWindow(other);
}

TEST(Messages, WakeMaskSelectsWhatEndsAWait) {
  Recorder recorder;
  HWND window = createRecorded(recorder);
  pump();
  PostMessageA(window, WM_USER, 0, 0);
  // A timeout of 0 only polls. The posted message is pending, but the mask asks for sent ones.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_SENDMESSAGE), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0);
  // Takes the posted message out, so the next two polls see only the paint.
  pump();
  InvalidateRect(window, nullptr, FALSE);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_PAINT), WAIT_OBJECT_0);
  // An object that is ready wins over input.
  HANDLE ready = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  // The paint is still pending and QS_ALLINPUT covers it. If input won, the result would be
  // WAIT_OBJECT_0 + 1.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ready, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  CloseHandle(ready);
  pump();
  DestroyWindow(window);
}

}  // namespace
