// Message queues: sending, posting, retrieving and dispatching.
//
// A message sent to a window of another thread is a record in the owner's sent
// queue; the sender sleeps on its own wake-up until the owner has run it, and
// meanwhile runs whatever is sent to itself, which is what keeps two threads
// that send to each other from deadlocking. A record carries a reference to its
// sender, so an owner that dies or destroys the window can still answer it.
#include <algorithm>

#include "internal/thread_state.h"
#include "internal/window_state.h"
#include "platform/sync.h"
#include "platform/timer.h"
#include "platform/window.h"

namespace plat {

namespace detail {

bool hasInputLocked(const ThreadState& thread, DWORD wakeMask) {
  if ((wakeMask & QS_SENDMESSAGE) && !thread.sent.empty()) return true;
  if ((wakeMask & QS_POSTMESSAGE) && (!thread.posted.empty() || thread.quitPending)) return true;
  if ((wakeMask & QS_PAINT) && thread.invalidWindows > 0) return true;
  return false;
}

void completeSent(SentMessage& message, LRESULT result) {
  if (!message.sender) return;
  std::lock_guard lock(message.sender->mutex);
  message.done = true;
  message.result = result;
  notifyLocked(*message.sender);
}

bool deliverOneSentMessage(ThreadState& me) {
  std::shared_ptr<SentMessage> message;
  {
    std::lock_guard lock(me.mutex);
    if (me.sent.empty()) return false;
    message = std::move(me.sent.front());
    me.sent.pop_front();
  }
  LRESULT result = 0;
  if (message->kind == SentMessage::Kind::Destroy) {
    result = destroyOnRequest(me, message->window);
  } else {
    ++me.inSendMessage;
    result = callWindow(message->window, message->message, message->wParam, message->lParam);
    --me.inSendMessage;
  }
  completeSent(*message, result);
  return true;
}

void deliverSentMessages(ThreadState& me) {
  while (deliverOneSentMessage(me)) {
  }
}

void closeQueue(ThreadState& me) {
  std::deque<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard lock(me.mutex);
    me.closed = true;
    orphans.swap(me.sent);
    me.posted.clear();
    me.quitPending = false;
  }
  for (auto& m : orphans) completeSent(*m, 0);
}

}  // namespace detail

namespace {

using detail::SentMessage;
using detail::ThreadState;
using detail::Window;
using detail::WindowSystem;

// The hWnd filter value that asks for thread messages only (hwnd null).
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// Stamped with the process clock (virtual when a host drives it), read before
// any queue lock is taken: the clock has a lock of its own. There is no pointer
// position to record.
MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD time = timeGetTime()) {
  return MSG{window, message, wParam, lParam, time, POINT{0, 0}};
}

bool inRange(UINT message, UINT filterMin, UINT filterMax) {
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

bool windowMatches(HWND window, HWND filter) {
  if (!filter) return true;
  if (filter == kThreadMessagesOnly) return window == nullptr;
  return window == filter;
}

// Looks a message to hand out up, after delivering what was sent: posted
// messages in order, then WM_QUIT, then a WM_PAINT for the oldest invalid
// window. WM_PAINT stays until the window is validated.
bool takeMessage(ThreadState& me, MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
  detail::deliverSentMessages(me);
  const DWORD now = timeGetTime();
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard wsLock(ws.lock);
  std::lock_guard lock(me.mutex);
  for (auto it = me.posted.begin(); it != me.posted.end(); ++it) {
    if (windowMatches(it->hwnd, filter) && inRange(it->message, filterMin, filterMax)) {
      *out = *it;
      if (remove) me.posted.erase(it);
      return true;
    }
  }
  if (me.quitPending && (!filter || filter == kThreadMessagesOnly)) {
    *out = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(me.quitCode), 0, now);
    if (remove) me.quitPending = false;
    return true;
  }
  if (me.invalidWindows > 0 && filter != kThreadMessagesOnly && inRange(WM_PAINT, filterMin, filterMax)) {
    for (HWND hwnd : me.windows) {
      Window* w = detail::findWindowLocked(ws, hwnd);
      if (w && w->invalid && windowMatches(hwnd, filter)) {
        *out = makeMessage(hwnd, WM_PAINT, 0, 0, now);
        return true;
      }
    }
  }
  return false;
}

// A window filter must name a window of this thread.
bool validFilter(ThreadState& me, HWND filter) {
  if (!filter || filter == kThreadMessagesOnly) return true;
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  Window* w = detail::findWindowLocked(ws, filter);
  return w && w->owner.get() == &me;
}

// Queues a record with the window's owner and waits for the answer, delivering
// messages sent to this thread meanwhile. 0 when the window is gone or its
// owner has ended, before or while waiting.
LRESULT sendToOwner(SentMessage::Kind kind, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ThreadState& me = detail::currentThread();
  auto record = std::make_shared<SentMessage>();
  record->kind = kind;
  record->window = hwnd;
  record->message = message;
  record->wParam = wParam;
  record->lParam = lParam;
  {
    WindowSystem& ws = detail::windowSystem();
    std::unique_lock wsLock(ws.lock);
    Window* w = detail::findWindowLocked(ws, hwnd);
    if (!w) return 0;
    if (w->owner.get() == &me) {
      wsLock.unlock();
      if (kind == SentMessage::Kind::Destroy) return detail::destroyOnRequest(me, hwnd);
      return detail::callWindow(hwnd, message, wParam, lParam);
    }
    record->sender = detail::currentThreadShared();
    // Queued under the window lock: DestroyWindow purges the queue under it
    // too, so a record is either purged (and answered) or finds the window alive.
    ThreadState& owner = *w->owner;
    std::lock_guard ownerLock(owner.mutex);
    if (owner.closed) return 0;
    owner.sent.push_back(record);
    detail::notifyLocked(owner);
  }
  for (;;) {
    {
      std::unique_lock lock(me.mutex);
      me.wake.wait(lock, [&] { return record->done || !me.sent.empty(); });
      if (record->done) return record->result;
    }
    detail::deliverOneSentMessage(me);
  }
}

bool postTo(ThreadState& thread, const MSG& message) {
  std::lock_guard lock(thread.mutex);
  if (thread.closed) return false;
  thread.posted.push_back(message);
  detail::notifyLocked(thread);
  return true;
}

}  // namespace

namespace detail {

// Asks the owner of another thread's window to destroy it; an ending thread
// does not wait for the answer (the owner may be waiting for it to end).
void requestDestroy(HWND window, bool wait) {
  if (wait) {
    sendToOwner(SentMessage::Kind::Destroy, window, 0, 0, 0);
    return;
  }
  WindowSystem& ws = windowSystem();
  std::lock_guard wsLock(ws.lock);
  Window* w = findWindowLocked(ws, window);
  if (!w) return;
  auto record = std::make_shared<SentMessage>();
  record->kind = SentMessage::Kind::Destroy;
  record->window = window;
  std::lock_guard lock(w->owner->mutex);
  if (w->owner->closed) return;
  w->owner->sent.push_back(std::move(record));
  notifyLocked(*w->owner);
}

}  // namespace detail

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return sendToOwner(SentMessage::Kind::Message, window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m = makeMessage(window, message, wParam, lParam);
  if (!window) return postTo(detail::currentThread(), m) ? TRUE : FALSE;
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard wsLock(ws.lock);
  Window* w = detail::findWindowLocked(ws, window);
  if (!w) return FALSE;
  return postTo(*w->owner, m) ? TRUE : FALSE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadState> thread = detail::findThread(threadId);
  if (!thread) return FALSE;
  return postTo(*thread, makeMessage(nullptr, message, wParam, lParam)) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
  ThreadState& me = detail::currentThread();
  std::lock_guard lock(me.mutex);
  me.quitPending = true;
  me.quitCode = exitCode;
  detail::notifyLocked(me);
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  ThreadState& me = detail::currentThread();
  if (!message || !validFilter(me, window)) return -1;
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard lock(me.mutex);
      seen = me.wakeCount;
    }
    if (takeMessage(me, message, window, filterMin, filterMax, true)) return message->message != WM_QUIT;
    std::unique_lock lock(me.mutex);
    me.wake.wait(lock, [&] { return me.wakeCount != seen; });
  }
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
  ThreadState& me = detail::currentThread();
  if (!message || !validFilter(me, window)) {
    // Sent messages are delivered whatever the filter.
    detail::deliverSentMessages(me);
    return FALSE;
  }
  return takeMessage(me, message, window, filterMin, filterMax, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
  if (!message || !message->hwnd) return 0;
  ThreadState& me = detail::currentThread();
  {
    WindowSystem& ws = detail::windowSystem();
    std::lock_guard lock(ws.lock);
    Window* w = detail::findWindowLocked(ws, message->hwnd);
    // A window procedure only ever runs on its own thread.
    if (!w || w->owner.get() != &me) return 0;
  }
  return detail::callWindow(message->hwnd, message->message, message->wParam, message->lParam);
}

// Keyboard messages reach this layer already translated (a host that turns key
// presses into characters posts WM_CHAR itself), so there is nothing to add.
BOOL TranslateMessage(const MSG*) { return FALSE; }

BOOL InSendMessage() { return detail::currentThread().inSendMessage > 0 ? TRUE : FALSE; }

}  // namespace plat
