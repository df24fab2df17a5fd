// Windows: classes, creation and destruction, subclassing, geometry, painting,
// capture and the cursor.
#include "platform/window.h"

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/sync.h"
#include "window_recorder.h"

namespace {

using namespace plat;
using testing_platform::createRecorded;
using testing_platform::Event;
using testing_platform::pump;
using testing_platform::Recorder;
using testing_platform::Seen;
using testing_platform::Worker;

// Compares edge by edge, so a failed EXPECT_TRUE shows false but not which edge differed.
bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Leaves every message to the default handling, so the cursor test can rely on what DefWindowProcA
// does with WM_SETCURSOR and WM_CLOSE.
LRESULT plainProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Everything not set here stays zero, so a test adds the style, cursor or brush it wants. The size
// and the procedure are what the registration test later takes away, one at a time.
WNDCLASSEXA classNamed(const char* name) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &plainProcedure;
  wc.lpszClassName = name;
  return wc;
}

TEST(Windows, ClassesRegisterOnceAndKeepCursorAndBackground) {
  WNDCLASSEXA wc = classNamed("kwm.test.Class");
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.hCursor = LoadArrowCursor();
  // By the Win32 convention a class brush may be a system colour index plus one; the plus one
  // keeps colour 0 apart from a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  ATOM atom = RegisterClassExA(&wc);
  ASSERT_NE(atom, 0);
  // Differs from the first name in case alone, so the refusal shows that class names are matched
  // without regard to case.
  WNDCLASSEXA again = classNamed("KWM.TEST.CLASS");
  EXPECT_EQ(RegisterClassExA(&again), 0);

  WNDCLASSEXA info{};
  ASSERT_TRUE(GetClassInfoExA(nullptr, "kwm.test.class", &info));
  EXPECT_EQ(info.hCursor, wc.hCursor);
  EXPECT_EQ(info.hbrBackground, wc.hbrBackground);
  EXPECT_EQ(info.style, wc.style);
  EXPECT_EQ(info.lpfnWndProc, &plainProcedure);
  EXPECT_FALSE(GetClassInfoExA(nullptr, "kwm.test.unknown", &info));

  // An atom may stand in for the class name when its value is passed where the string pointer
  // would go.
  const char* byAtom = reinterpret_cast<const char*>(static_cast<uintptr_t>(atom));
  HWND w = CreateWindowExA(0, byAtom, "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // The window names its class as registered, however it was asked for.
  char name[16];
  // "kwm.test.Class" has 14 characters; the returned count leaves out the terminating null.
  EXPECT_EQ(GetClassNameA(w, name, sizeof name), 14);
  EXPECT_STREQ(name, "kwm.test.Class");
  // A buffer of 5 holds 4 characters and the null, so the name is cut to "kwm." and the count is
  // what was copied.
  EXPECT_EQ(GetClassNameA(w, name, 5), 4);
  EXPECT_STREQ(name, "kwm.");
  // A class with a living window cannot be unregistered; the same call succeeds below once the
  // window is destroyed.
  EXPECT_FALSE(UnregisterClassA("kwm.test.class", nullptr));
  DestroyWindow(w);
  // For a dead window the buffer is emptied too, so the "kwm." of the earlier call does not linger
  // in it.
  EXPECT_EQ(GetClassNameA(w, name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_TRUE(UnregisterClassA("kwm.test.class", nullptr));
  EXPECT_FALSE(GetClassInfoExA(nullptr, "kwm.test.class", &info));

  WNDCLASSEXA bad = classNamed("kwm.test.bad");
  bad.lpfnWndProc = nullptr;
  EXPECT_EQ(RegisterClassExA(&bad), 0);
  // Built afresh so that the size is the one thing wrong; otherwise the null procedure above could
  // be the reason for the refusal.
  bad = classNamed("kwm.test.bad");
  bad.cbSize = 0;
  EXPECT_EQ(RegisterClassExA(&bad), 0);
}

TEST(Windows, CreationSendsItsMessagesOnTheCreatingThread) {
  Recorder recorder;
  const void* createParams = nullptr;
  // A handler that returns a value answers the message with it; std::nullopt leaves the message to
  // the recorder's normal handling, so creation goes on here.
  recorder.setHandler([&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    // The CREATESTRUCTA belongs to the creation call, so the pointer inside is copied out while
    // the message is being handled.
    if (m == WM_CREATE) createParams = reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams;
    return std::nullopt;
  });
  // The last argument reaches the window procedure as lpCreateParams. The recorder class finds its
  // recorder that way, which is why the pointer seen in WM_CREATE must be this recorder.
  HWND w = CreateWindowExA(0, testing_platform::recordedClass(), "t", WS_VISIBLE, 3, 4, 30, 20, nullptr,
                           nullptr, nullptr, &recorder);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(createParams, &recorder);
  // The list is exact and has no WM_PAINT although the window is visible: painting waits until
  // messages are pumped.
  EXPECT_EQ(recorder.messages(),
            (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
  auto seen = recorder.seen();
  // Entries 2 and 3 are WM_SIZE and WM_MOVE. The low word holds the width or x and the high word
  // the height or y: 30 by 20 packs to 20 * 65536 + 30 = 1310750.
  EXPECT_EQ(seen[2].lParam, MAKELPARAM(30, 20));
  EXPECT_EQ(seen[3].lParam, MAKELPARAM(3, 4));
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(w, &pid), GetCurrentThreadId());
  EXPECT_NE(pid, 0u);
  for (const Seen& s : seen) EXPECT_EQ(s.thread, GetCurrentThreadId());
  DestroyWindow(w);
}

TEST(Windows, CreationCanBeRefused) {
  struct Case {
    UINT message;
    LRESULT answer;
    std::vector<UINT> expected;
  };
  // Refusing at WM_NCCREATE skips WM_DESTROY, because WM_CREATE was not reached; refusing at
  // WM_CREATE with -1 runs the whole destruction pair.
  const Case cases[] = {
      {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
      {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    recorder.setHandler([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == c.message) return c.answer;
      return std::nullopt;
    });
    EXPECT_EQ(createRecorded(recorder), nullptr);
    EXPECT_EQ(recorder.messages(), c.expected);
    // Creation returned null, so the handle the window had for a short while can be learnt only
    // from the recorded messages.
    HWND made = recorder.seen()[0].window;
    EXPECT_FALSE(IsWindow(made));
  }
  Recorder recorder;
  // A child style without a parent is refused even though the class and the recorder are good.
  EXPECT_EQ(CreateWindowExA(0, testing_platform::recordedClass(), "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr,
                            nullptr, &recorder),
            nullptr);
  EXPECT_EQ(
      CreateWindowExA(0, "kwm.test.no.such.class", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
}

LRESULT subclassProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp);
// Kept at namespace scope because a window procedure is a plain function pointer and cannot
// capture anything.
WNDPROC gPrevious = nullptr;

// Answers WM_USER itself with 100 and passes the rest on through CallWindowProcA. The window must
// therefore get no other message before gPrevious is filled.
LRESULT subclassProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) return 100;
  return CallWindowProcA(gPrevious, w, m, wp, lp);
}

TEST(Windows, SubclassingAndPuttingTheProcedureBack) {
  Recorder recorder;
  HWND w = createRecorded(recorder);
  // The recorder answers 1 to both messages, so a result of 100 or 1 tells which procedure handled
  // the call.
  recorder.setHandler([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER || m == WM_USER + 1) return 1;
    return std::nullopt;
  });
  auto original = reinterpret_cast<LONG_PTR>(&Recorder::procedure);
  // The call returns the procedure it replaces, which is the one the subclass has to chain to.
  gPrevious = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&subclassProcedure)));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(gPrevious), original);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&subclassProcedure));
  // Drops the messages of creation, so the exact list below proves that WM_USER stopped at the
  // subclass.
  recorder.clear();
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 100);    // handled by the subclass
  EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 1);  // passed on
  EXPECT_EQ(recorder.messages(), (std::vector<UINT>{WM_USER + 1}));

  // What comes back is again the replaced procedure, now the subclass; from here on WM_USER
  // reaches the recorder and gives 1.
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_WNDPROC, original), reinterpret_cast<LONG_PTR>(&subclassProcedure));
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 1);
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_WNDPROC, 0), 0);  // refused: the window keeps its procedure
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), original);
  // The window's own procedure would answer 1, so 0 shows that a null procedure is not replaced by
  // the window's.
  EXPECT_EQ(CallWindowProcA(nullptr, w, WM_USER, 0, 0), 0);
  DestroyWindow(w);
}

TEST(Windows, UserDataRoundTrips) {
  HWND w = CreateWindowExA(0, testing_platform::recordedClass(), "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                           nullptr);
  // The recorder class keeps its recorder in the user data; none was given.
  ASSERT_NE(w, nullptr);
  // Each set returns the value it replaces, so this first 0 also shows that the user data started
  // empty.
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 0), 0);
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 1234);
  // Clears the slot before the window is destroyed. The recorder class would otherwise take 1234
  // for the address of a recorder when the destruction messages arrive.
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 0), 1234);
  // An index that names no known slot reads as 0.
  EXPECT_EQ(GetWindowLongPtrA(w, 12345), 0);
  DestroyWindow(w);
}

TEST(Windows, DestructionReachesChildrenAndKillsHandles) {
  Recorder recorder;
  // All four windows share one recorder, so their messages land in one list and the order between
  // windows can be checked.
  HWND parent = createRecorded(recorder);
  HWND first = createRecorded(recorder, parent);
  HWND grandchild = createRecorded(recorder, first);
  HWND second = createRecorded(recorder, parent);
  EXPECT_EQ(GetParent(first), parent);
  EXPECT_EQ(GetParent(grandchild), first);
  EXPECT_EQ(GetParent(parent), nullptr);

  // Starts as TRUE so that the FALSE checked later must have come from the call on the other
  // thread.
  BOOL fromOtherThread = TRUE;
  Worker other([&] {
    fromOtherThread = DestroyWindow(parent);
    return 0u;
  });
  other.join();
  EXPECT_FALSE(fromOtherThread);
  EXPECT_TRUE(IsWindow(parent));

  recorder.clear();
  EXPECT_TRUE(DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : recorder.seen()) order.emplace_back(s.window, s.message);
  // WM_DESTROY goes to a window before its children and WM_NCDESTROY after them. The branch under
  // first is finished before second begins, which makes eight messages for four windows.
  const std::vector<std::pair<HWND, UINT>> expected = {
      {parent, WM_DESTROY},  {first, WM_DESTROY},  {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY},
      {first, WM_NCDESTROY}, {second, WM_DESTROY}, {second, WM_NCDESTROY},   {parent, WM_NCDESTROY},
  };
  EXPECT_EQ(order, expected);
  for (HWND w : {parent, first, grandchild, second}) EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(DestroyWindow(parent));
}

TEST(Windows, DestroyingAParentDestroysAChildOfAnotherThread) {
  Recorder recorder;
  HWND parent = createRecorded(recorder);
  // The child has a recorder of its own, so the last message and its thread are not mixed up with
  // the parent's.
  Recorder childRecorder;
  HWND child = nullptr;
  Event made;
  Event done;
  Worker owner([&] {
    child = createRecorded(childRecorder, parent);
    // Signalled after child is written; the main thread reads the handle only once it has waited
    // for this.
    made.set();
    // Dispatching, so that the parent's owner can have the child destroyed.
    HANDLE d = done.handle();
    // Any result other than WAIT_OBJECT_0 means a sent message is waiting. PeekMessageA delivers
    // sent messages as a side effect, and PM_NOREMOVE leaves posted ones in the queue.
    while (MsgWaitForMultipleObjects(1, &d, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
      MSG msg;
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    return 0u;
  });
  made.wait();
  // The child must be gone when this returns, since the next line checks it with no further
  // waiting.
  EXPECT_TRUE(DestroyWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  auto seen = childRecorder.seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().message, WM_NCDESTROY);
  EXPECT_EQ(seen.back().thread, owner.id());
  // Set only after the checks: a thread's end destroys its windows as well, and that must not be
  // what removed the child.
  done.set();
}

TEST(Windows, AThreadsWindowsAreDestroyedWhenItEnds) {
  Recorder recorder;
  HWND window = nullptr;
  HWND child = nullptr;
  DWORD ownerId = 0;
  {
    Worker owner([&] {
      window = createRecorded(recorder);
      child = createRecorded(recorder, window);
      return 0u;
    });
    // Nothing calls DestroyWindow here; joining waits for the thread to end, and its end has to
    // take both windows with it.
    owner.join();
    ownerId = owner.id();
  }
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(recorder.count(WM_NCDESTROY), 2u);
  // The clean-up messages too must arrive on the ending thread, not on the one that joins it.
  for (const Seen& s : recorder.seen()) EXPECT_EQ(s.thread, ownerId);
}

TEST(Windows, StaleAndForgedHandlesAreRejected) {
  Recorder recorder;
  HWND dead = createRecorded(recorder);
  DestroyWindow(dead);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Three ways to be wrong: a window that has died, a number that was never handed out, and a live
  // handle to another kind of object.
  const HWND bad[] = {dead, reinterpret_cast<HWND>(uintptr_t{0x4321}), reinterpret_cast<HWND>(event)};
  for (HWND w : bad) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(w));
    RECT r{};
    PAINTSTRUCT ps{};
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 5), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), 0);
    EXPECT_EQ(GetParent(w), nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(w, nullptr), 0u);
    EXPECT_FALSE(MoveWindow(w, 0, 0, 5, 5, TRUE));
    EXPECT_FALSE(GetClientRect(w, &r));
    EXPECT_FALSE(GetWindowRect(w, &r));
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_FALSE(IsIconic(w));
    // A null window would mean every window, so a bad handle has to fail here and not be treated
    // as null.
    EXPECT_FALSE(InvalidateRect(w, nullptr, FALSE));
    EXPECT_FALSE(ValidateRect(w, nullptr));
    EXPECT_FALSE(UpdateWindow(w));
    EXPECT_EQ(BeginPaint(w, &ps), nullptr);
    EXPECT_EQ(GetDC(w), nullptr);
    EXPECT_EQ(SetCapture(w), nullptr);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
  }
  CloseHandle(event);
}

// Paints the window, remembering what BeginPaint handed out.
struct PaintLog {
  std::vector<RECT> areas;
  std::vector<BOOL> erase;
  // The context of the latest paint, compared later with what GetDC gives for the same window.
  HDC dc = nullptr;
};

// The handler keeps a reference, so the log must live as long as the window can be painted.
// BeginPaint also validates the window; without it WM_PAINT would keep coming back.
Recorder::Handler painter(PaintLog& log) {
  return [&log](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    log.dc = BeginPaint(w, &ps);
    log.areas.push_back(ps.rcPaint);
    log.erase.push_back(ps.fErase);
    EndPaint(w, &ps);
    return 0;
  };
}

TEST(Windows, InvalidationsCoalesceIntoOnePaint) {
  Recorder recorder;
  PaintLog log;
  recorder.setHandler(painter(log));
  HWND w = createRecorded(recorder, nullptr, 0, 100, 80);
  pump();
  EXPECT_TRUE(log.areas.empty());  // hidden and never invalidated

  const RECT a{10, 10, 20, 20};
  const RECT b{50, 5, 60, 15};
  const RECT outside{200, 200, 300, 300};
  EXPECT_TRUE(InvalidateRect(w, &a, FALSE));
  EXPECT_TRUE(InvalidateRect(w, &b, FALSE));
  // Lies outside the 100 by 80 client area, so it adds nothing. The other two join to left 10, top
  // 5, right 60, bottom 20, one box around both.
  EXPECT_TRUE(InvalidateRect(w, &outside, FALSE));
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(w, &update, FALSE));
  EXPECT_TRUE(sameRect(update, RECT{10, 5, 60, 20}));
  // Posted after the invalidations yet delivered before WM_PAINT, which waits until the queue has
  // nothing else.
  PostMessageA(w, WM_USER, 0, 0);
  recorder.clear();
  EXPECT_EQ(pump(), 2);
  EXPECT_EQ(recorder.messages(), (std::vector<UINT>{WM_USER, WM_PAINT}));
  ASSERT_EQ(log.areas.size(), 1u);
  EXPECT_TRUE(sameRect(log.areas[0], RECT{10, 5, 60, 20}));
  // The window hands out one and the same context for BeginPaint and GetDC.
  EXPECT_EQ(log.dc, GetDC(w));
  EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));

  // Outside the client area there is nothing to paint.
  EXPECT_TRUE(InvalidateRect(w, &outside, FALSE));
  EXPECT_EQ(pump(), 0);
  // A null rectangle is the whole client area.
  InvalidateRect(w, nullptr, FALSE);
  EXPECT_EQ(pump(), 1);
  EXPECT_TRUE(sameRect(log.areas.back(), RECT{0, 0, 100, 80}));
  DestroyWindow(w);
}

TEST(Windows, NullWindowInvalidatesEveryWindow) {
  Recorder recorder;
  HWND a = createRecorded(recorder, nullptr, 0, 10, 10);
  HWND child = createRecorded(recorder, a, 0, 5, 5);
  Recorder otherRecorder;
  HWND b = nullptr;
  Event made;
  Event checked;
  bool otherInvalid = false;
  Worker other([&] {
    b = createRecorded(otherRecorder, nullptr, 0, 10, 10);
    made.set();
    checked.wait();
    // With a null rectangle the call just tells whether an update area exists. The answer is
    // stored here and checked after the join.
    otherInvalid = GetUpdateRect(b, nullptr, FALSE) != FALSE;
    pump();
    return 0u;
  });
  made.wait();
  // Paints off whatever was already pending, so the update areas found next come from the
  // null-window call.
  pump();
  EXPECT_TRUE(InvalidateRect(nullptr, nullptr, FALSE));
  EXPECT_TRUE(GetUpdateRect(a, nullptr, FALSE));
  EXPECT_TRUE(GetUpdateRect(child, nullptr, FALSE));
  checked.set();
  other.join();
  EXPECT_TRUE(otherInvalid);
  EXPECT_EQ(otherRecorder.count(WM_PAINT), 1u);
  recorder.clear();
  pump();
  // One for the parent and one for its child.
  EXPECT_EQ(recorder.count(WM_PAINT), 2u);
  DestroyWindow(a);
}

TEST(Windows, DefaultPaintValidatesAndEraseFillsTheBackground) {
  Recorder recorder;
  HWND w = createRecorded(recorder, nullptr, WS_VISIBLE, 8, 8);  // visible: starts invalid, erased
  HDC dc = GetDC(w);
  ASSERT_NE(dc, nullptr);
  // A colour the class brush does not produce, so that erasing the pixel can be noticed.
  SetPixel(dc, 2, 2, RGB(1, 2, 3));
  recorder.clear();
  // One message is dispatched from the queue; WM_ERASEBKGND is sent from inside its handling and
  // is not counted.
  EXPECT_EQ(pump(), 1);
  // The default WM_PAINT validated, and its BeginPaint had the background erased
  // with the class brush (COLOR_WINDOW, white).
  EXPECT_EQ(recorder.messages(), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255));
  EXPECT_EQ(pump(), 0);
  EXPECT_EQ(ReleaseDC(w, dc), 1);

  // UpdateWindow paints at once, without a pump.
  InvalidateRect(w, nullptr, FALSE);
  recorder.clear();
  EXPECT_TRUE(UpdateWindow(w));
  // Invalidated without the erase flag this time, so no WM_ERASEBKGND follows.
  EXPECT_EQ(recorder.messages(), (std::vector<UINT>{WM_PAINT}));
  EXPECT_EQ(pump(), 0);
  DestroyWindow(w);
}

TEST(Windows, MoveWindowResizesTheSurfaceAndReportsTheSize) {
  Recorder recorder;
  HWND parent = createRecorded(recorder, nullptr, 0, 200, 200);
  HWND w = createRecorded(recorder, parent, 0, 40, 30);
  recorder.clear();
  EXPECT_TRUE(MoveWindow(w, 5, 6, 40, 30, FALSE));  // moved only
  EXPECT_EQ(recorder.messages(), (std::vector<UINT>{WM_MOVE}));
  recorder.clear();
  // Same position, new size: WM_SIZE alone, just as the pure move above gave WM_MOVE alone.
  EXPECT_TRUE(MoveWindow(w, 5, 6, 64, 48, FALSE));
  EXPECT_EQ(recorder.messages(), (std::vector<UINT>{WM_SIZE}));
  EXPECT_EQ(recorder.seen()[0].lParam, MAKELPARAM(64, 48));
  RECT r{};
  EXPECT_TRUE(GetClientRect(w, &r));
  EXPECT_TRUE(sameRect(r, RECT{0, 0, 64, 48}));
  EXPECT_TRUE(GetWindowRect(w, &r));
  // Right is 5 + 64 = 69 and bottom 6 + 48 = 54, whereas the client rectangle starts at 0, 0.
  EXPECT_TRUE(sameRect(r, RECT{5, 6, 69, 54}));
  SurfaceView view{};
  ASSERT_TRUE(getSurfaceView(GetDC(w), &view));
  EXPECT_EQ(view.width, 64);
  EXPECT_EQ(view.height, 48);
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
  // Neither place nor size changes, yet the repaint flag invalidates the whole client area; the
  // resize without it left nothing to paint.
  EXPECT_TRUE(MoveWindow(w, 5, 6, 64, 48, TRUE));
  EXPECT_TRUE(GetUpdateRect(w, &r, FALSE));
  EXPECT_TRUE(sameRect(r, RECT{0, 0, 64, 48}));
  pump();
  DestroyWindow(parent);
}

TEST(Windows, VisibilityAndMinimising) {
  Recorder recorder;
  HWND top = createRecorded(recorder);
  HWND child = createRecorded(recorder, top, WS_VISIBLE);
  EXPECT_FALSE(IsWindowVisible(top));
  EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
  recorder.clear();
  // ShowWindow returns whether the window was visible before, not whether it succeeded, so the
  // first show gives FALSE and the next TRUE.
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_EQ(recorder.messages(), (std::vector<UINT>{WM_SHOWWINDOW}));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(top, SW_SHOW));
  EXPECT_FALSE(IsIconic(top));
  EXPECT_TRUE(ShowWindow(top, SW_MINIMIZE));
  EXPECT_TRUE(IsIconic(top));
  // A minimised window still counts as visible.
  EXPECT_TRUE(IsWindowVisible(top));
  EXPECT_TRUE(ShowWindow(top, SW_RESTORE));
  EXPECT_FALSE(IsIconic(top));
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(top));
  pump();
  DestroyWindow(top);
}

TEST(Windows, CloseDestroysAndSetCursorUsesTheClassCursor) {
  WNDCLASSEXA wc = classNamed("kwm.test.cursor");
  wc.hCursor = LoadArrowCursor();
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND w = CreateWindowExA(0, "kwm.test.cursor", "", 0, 0, 0, 4, 4, nullptr, nullptr, nullptr, nullptr);
  // Starts with no cursor, so the class cursor found afterwards must have been set by
  // WM_SETCURSOR.
  SetCursor(nullptr);
  EXPECT_EQ(SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), 1), TRUE);
  EXPECT_EQ(GetCursor(), wc.hCursor);
  // A forged cursor changes nothing.
  EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(uintptr_t{0x777})), nullptr);
  EXPECT_EQ(GetCursor(), wc.hCursor);
  EXPECT_EQ(SetCursor(nullptr), wc.hCursor);

  // The default handling of WM_CLOSE destroys the window; no DestroyWindow follows.
  SendMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  UnregisterClassA("kwm.test.cursor", nullptr);
}

TEST(Windows, CaptureMovesBetweenWindowsAndEndsWithTheWindow) {
  Recorder recorder;
  HWND a = createRecorded(recorder);
  HWND b = createRecorded(recorder);
  // Ends any capture left over, then the log is cleared, so that just the changes made below are
  // recorded.
  ReleaseCapture();
  recorder.clear();
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(GetCapture(), b);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  auto seen = recorder.seen();
  // Nobody held the capture at the first call, so two notices remain: a is told that b took over,
  // and b is told on release with a zero handle.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].window, a);
  EXPECT_EQ(seen[0].message, WM_CAPTURECHANGED);
  EXPECT_EQ(seen[0].lParam, reinterpret_cast<LPARAM>(b));
  EXPECT_EQ(seen[1].window, b);
  EXPECT_EQ(seen[1].lParam, 0);

  SetCapture(a);
  // Destroying the holder must end the capture, or GetCapture would return a dead handle.
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(b);
}

}  // namespace
