// Window classes, windows, painting, mouse capture and the current cursor.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "internal/thread_state.h"
#include "internal/window_state.h"
#include "internal/window_surface.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace plat {

namespace detail {

// Keeps window classes, windows, the mouse capture and the cursor in one process-wide
// WindowSystem, which is never freed and so stays usable until the process ends. Windows are known
// to callers by handle and looked up again under ws.lock on each use. Functions read or change
// state under that lock, release it, and only then run window procedures, since handlers may call
// back in here. Where a thread's queue mutex is needed too, it is taken after ws.lock.
// Invalidation raises the owner's count of invalid windows and BeginPaint lowers it. Destruction
// runs in order: claim the window, send its messages, then finalize.
WindowSystem& windowSystem() {
  static WindowSystem* ws = new WindowSystem;
  return *ws;
}

// The caller holds ws.lock and may use the result only while holding it, since finalize on the
// owner's thread frees the Window. Handle keys start at 0x100000, so a null handle finds nothing;
// walks up the parent chain rely on that to stop.
Window* findWindowLocked(WindowSystem& ws, HWND window) {
  auto it = ws.windows.find(reinterpret_cast<uintptr_t>(window));
  return it == ws.windows.end() ? nullptr : it->second.get();
}

// Runs the procedure directly on the calling thread, so callers use it for windows of their own
// thread. The pointer is copied under the lock and called without it, so the handler can use any
// window function. A window that is gone answers 0, which CreateWindowExA reads as a refusal of
// WM_NCCREATE.
LRESULT callWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC procedure;
  {
    WindowSystem& ws = windowSystem();
    std::lock_guard lock(ws.lock);
    Window* w = findWindowLocked(ws, window);
    if (!w) return 0;
    procedure = w->procedure;
  }
  return procedure(window, message, wParam, lParam);
}

}  // namespace detail

namespace {

using detail::SentMessage;
using detail::ThreadState;
using detail::Window;
using detail::WindowClass;
using detail::WindowSystem;

// --- Rectangles --------------------------------------------------------------

bool isEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// {0,0,100,50} and {80,40,200,200} give {80,40,100,50}. Rectangles that do not overlap would give
// inverted edges, so any empty result becomes all zeros.
RECT intersection(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return isEmpty(r) ? RECT{0, 0, 0, 0} : r;
}

// The result also covers area that is in neither input: {0,0,10,10} and {90,90,100,100} give
// {0,0,100,100}. Both inputs must be non-empty, because an all-zero rectangle would stretch the
// result to the origin.
RECT boundingUnion(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Shared edges count as contained, so a rectangle contains itself.
bool contains(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// Adds in 64 bits because overflow of a plain int sum is undefined. A left edge of 2147483600 plus
// a width of 100 gives 2147483647, not a negative right edge.
LONG saturatedSum(int a, int b) {
  int64_t s = int64_t{a} + b;
  return static_cast<LONG>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

// Windows have no frame here: the client area has the full width and height that GetWindowRect
// reports, moved to the origin.
RECT clientRect(const Window& w) { return RECT{0, 0, w.width, w.height}; }

// --- Classes -----------------------------------------------------------------

// A class name pointer below 0x10000 is an atom, as MAKEINTATOM makes it.
bool isAtom(const char* name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// Folds only A to Z, whatever the locale, so "Button" and "BUTTON" share one key. The name is read
// as a string, so atoms and null must be filtered out first.
std::string classKey(const char* name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// A null name counts as atom 0, which no class is given, so it finds nothing. Atoms need a scan
// because the table is keyed by folded name.
std::shared_ptr<WindowClass> findClassLocked(WindowSystem& ws, const char* name) {
  if (isAtom(name)) {
    const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& entry : ws.classes) {
      if (entry.second->atom == atom) return entry.second;
    }
    return nullptr;
  }
  auto it = ws.classes.find(classKey(name));
  return it == ws.classes.end() ? nullptr : it->second;
}

// --- Update regions ----------------------------------------------------------

// Keeps the owner's count of invalid windows, which its queue reads to know
// that a WM_PAINT is due, and wakes the owner when one becomes due.
void setInvalidLocked(Window& w, bool invalid) {
  // Only a real change may touch the count; otherwise invalidating a window twice and validating
  // it once would leave a paint due for ever. A second invalidation therefore does not wake the
  // owner again either.
  if (w.invalid == invalid) return;
  w.invalid = invalid;
  std::lock_guard lock(w.owner->mutex);
  w.owner->invalidWindows += invalid ? 1 : -1;
  if (invalid) detail::notifyLocked(*w.owner);
}

// A null rect means the whole client area. A rectangle wholly outside it, or a window of zero
// size, changes nothing, not even the erase flag. Once set, that flag stays until the window is
// validated, even if later calls pass false.
void invalidateLocked(Window& w, const RECT* rect, bool erase) {
  RECT r = rect ? intersection(*rect, clientRect(w)) : clientRect(w);
  if (isEmpty(r)) return;
  // The old region may be merged only while the window is invalid. A validated window holds zeros,
  // and merging {50,50,60,60} with them would give {0,0,60,60}.
  w.update = w.invalid ? boundingUnion(w.update, r) : r;
  if (erase) w.erase = true;
  setInvalidLocked(w, true);
}

// Clears the pending erase along with the region, so BeginPaint has to copy both before calling
// this.
void validateLocked(Window& w) {
  w.update = RECT{0, 0, 0, 0};
  w.erase = false;
  setInvalidLocked(w, false);
}

// --- Destruction -------------------------------------------------------------

// Marks the window as being destroyed by this thread; false when it is gone,
// belongs to another thread, or is already on its way out.
bool claimLocked(Window* w, const ThreadState& me) {
  // The flag is not reset afterwards, so a window can be claimed once. That keeps a WM_DESTROY
  // handler that calls DestroyWindow on its own window from starting a second teardown, and the
  // owner test keeps the destroy messages on the thread that created the window.
  if (!w || w->owner.get() != &me || w->destroying) return false;
  w->destroying = true;
  return true;
}

template <typename T, typename V>
void eraseValue(std::vector<T>& v, const V& value) {
  // std::remove only moves the kept elements forward; the erase cuts off the rest. A value that is
  // not in the vector leaves it unchanged.
  v.erase(std::remove(v.begin(), v.end(), value), v.end());
}

// Takes the window out of every table; after this its handle is dead. What was
// still queued for it is dropped, and sends waiting for it answer 0.
void finalize(HWND hwnd, ThreadState& me) {
  // Collected under the locks but answered after them, so that completeSent runs with neither
  // ws.lock nor the queue mutex held.
  std::vector<std::shared_ptr<SentMessage>> orphans;
  {
    WindowSystem& ws = detail::windowSystem();
    std::lock_guard lock(ws.lock);
    auto it = ws.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == ws.windows.end()) return;
    // Taking the Window out of the map first makes its handle unresolvable, while the local
    // pointer keeps the object alive for the steps below.
    std::unique_ptr<Window> w = std::move(it->second);
    ws.windows.erase(it);
    if (Window* parent = detail::findWindowLocked(ws, w->parent)) eraseValue(parent->children, hwnd);
    // Children still alive here belong to another thread and are being
    // destroyed by it; they no longer have a parent.
    for (HWND child : w->children) {
      if (Window* c = detail::findWindowLocked(ws, child)) c->parent = nullptr;
    }
    // me must be the owner: its window list and its queue are the ones cleaned here. Each caller
    // has claimed the window for me beforehand.
    eraseValue(me.windows, hwnd);
    --w->windowClass->windows;
    // The capture can still be here: a WM_DESTROY handler may have taken it again after
    // destroyTree released it, and a window refused at WM_NCCREATE never went through destroyTree.
    if (ws.capture == hwnd) ws.capture = nullptr;
    detail::destroyWindowDC(w->dc);
    std::lock_guard queueLock(me.mutex);
    // setInvalidLocked would take the queue mutex itself, so the count is lowered directly.
    // Without this the thread would see a paint due for a window that no longer exists.
    if (w->invalid) --me.invalidWindows;
    std::erase_if(me.posted, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
    for (auto m = me.sent.begin(); m != me.sent.end();) {
      if ((*m)->window == hwnd) {
        orphans.push_back(std::move(*m));
        m = me.sent.erase(m);
      } else {
        ++m;
      }
    }
  }
  for (auto& m : orphans) detail::completeSent(*m, 0);
}

// Destroys a claimed window and its children: WM_DESTROY top-down, WM_NCDESTROY
// bottom-up, as the procedures expect (a parent's WM_NCDESTROY can rely on its
// children being gone).
void destroyTree(HWND hwnd, ThreadState& me) {
  WindowSystem& ws = detail::windowSystem();
  bool hadCapture;
  {
    std::lock_guard lock(ws.lock);
    hadCapture = ws.capture == hwnd;
    // Cleared before WM_CAPTURECHANGED is sent, so a handler calling GetCapture no longer gets
    // this window.
    if (hadCapture) ws.capture = nullptr;
  }
  if (hadCapture) detail::callWindow(hwnd, WM_CAPTURECHANGED, 0, 0);
  detail::callWindow(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard lock(ws.lock);
    // Copied only after WM_DESTROY, whose handler may have destroyed some children already. It
    // must be a copy because each child's finalize removes it from the parent's own list. No child
    // can be added later, since CreateWindowExA refuses a parent that is being destroyed.
    if (Window* w = detail::findWindowLocked(ws, hwnd)) children = w->children;
  }
  for (HWND child : children) {
    bool mine = false;
    bool other = false;
    {
      std::lock_guard lock(ws.lock);
      Window* c = detail::findWindowLocked(ws, child);
      // Handlers run for earlier siblings may have destroyed this child or begun to.
      if (!c || c->destroying) continue;
      mine = claimLocked(c, me);
      // Missing and already claimed children were skipped above, so a failed claim can only mean
      // that another thread owns the child. That thread has to destroy it.
      other = !mine;
    }
    if (mine) {
      destroyTree(child, me);
    } else if (other) {
      detail::requestDestroy(child, !me.ending);
    }
  }
  // The handle must still resolve here, or callWindow would not reach the procedure; hence
  // finalize comes last.
  detail::callWindow(hwnd, WM_NCDESTROY, 0, 0);
  finalize(hwnd, me);
}

}  // namespace

namespace detail {

// Runs on the thread that owns the window. The answer is 0 when the window vanished or was claimed
// before the request was handled, and 1 once it has been destroyed.
LRESULT destroyOnRequest(ThreadState& me, HWND window) {
  {
    WindowSystem& ws = windowSystem();
    std::lock_guard lock(ws.lock);
    if (!claimLocked(findWindowLocked(ws, window), me)) return 0;
  }
  destroyTree(window, me);
  return 1;
}

// endThread calls this before closing the queue. The search starts over after every tree, because
// handlers may create or destroy windows and so change me.windows.
void destroyThreadWindows(ThreadState& me) {
  WindowSystem& ws = windowSystem();
  for (;;) {
    // The next window of this thread whose parent is not (a window that
    // destroying it takes care of its children).
    HWND next = nullptr;
    {
      std::lock_guard lock(ws.lock);
      for (HWND hwnd : me.windows) {
        Window* w = findWindowLocked(ws, hwnd);
        if (!w || w->destroying) continue;
        Window* parent = findWindowLocked(ws, w->parent);
        // If the thread owns A, A's child B, and C whose parent belongs to another thread, this
        // picks A and C; B goes with A. Destroying B first would break the top-down order of
        // WM_DESTROY.
        if (!parent || parent->owner.get() != &me) {
          // Claims the window under the same lock that found it; the owner needs no check, as the
          // handle comes from this thread's own list.
          w->destroying = true;
          next = hwnd;
          break;
        }
      }
    }
    if (!next) return;
    destroyTree(next, me);
  }
}

}  // namespace detail

// --- Classes -----------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXA) || !windowClass->lpfnWndProc) return 0;
  const char* name = windowClass->lpszClassName;
  // Null is below 0x10000 and so is rejected as an atom before the first character is read.
  if (isAtom(name) || !*name) return 0;
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  std::string key = classKey(name);
  // Atoms are not reused; 0xC000..0xFFFF is room for 16384 registrations.
  if (ws.classes.count(key) || ws.nextAtom == 0) return 0;
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  // When the counter comes round to 0 after 0xFFFF, the check above takes it as used up, so atom 0
  // is never handed out.
  c->atom = ws.nextAtom++;
  c->info = *windowClass;
  // Points the stored copy at our own string, because the caller's name may not outlive this call.
  // The menu name is not copied, so its pointer is dropped.
  c->info.lpszClassName = c->name.c_str();
  c->info.lpszMenuName = nullptr;
  ws.classes.emplace(std::move(key), c);
  return c->atom;
}

// The instance is ignored: classes belong to the whole process. On failure the output is left
// untouched.
BOOL GetClassInfoExA(HINSTANCE, const char* className, WNDCLASSEXA* out) {
  if (!out) return FALSE;
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  std::shared_ptr<WindowClass> c = findClassLocked(ws, className);
  if (!c) return FALSE;
  *out = c->info;
  // The caller's own string: ours goes away with the class.
  out->lpszClassName = className;
  return TRUE;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  std::shared_ptr<WindowClass> c = findClassLocked(ws, className);
  // Windows go on reading the class for its name, brush and cursor, so it stays registered until
  // finalize has lowered the count to 0.
  if (!c || c->windows > 0) return FALSE;
  // The key comes from the registered name, because className may be an atom and then cannot be
  // read as a string.
  ws.classes.erase(classKey(c->name.c_str()));
  return TRUE;
}

// --- Windows -----------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  // The window is entered in all tables before its first message, since callWindow finds the
  // procedure through the handle. From then on a handler may destroy it, so later steps use the
  // handle and not a Window pointer.
  ThreadState& me = detail::currentThread();
  // A thread past its clean-up would have nobody left to destroy the window.
  if (me.ended) return nullptr;
  width = std::max(width, 0);
  height = std::max(height, 0);
  const bool visible = (style & WS_VISIBLE) != 0;
  HWND hwnd;
  {
    WindowSystem& ws = detail::windowSystem();
    std::lock_guard lock(ws.lock);
    std::shared_ptr<WindowClass> c = findClassLocked(ws, className);
    if (!c) return nullptr;
    Window* p = nullptr;
    if (parent) {
      p = detail::findWindowLocked(ws, parent);
      // destroyTree copies the child list once, so a child added to a dying parent could be
      // missed.
      if (!p || p->destroying) return nullptr;
    } else if (style & WS_CHILD) {
      return nullptr;
    }
    // Made before any table is changed, so a failure here needs nothing undone.
    HDC dc = detail::createWindowDC(width, height);
    if (!dc) return nullptr;
    auto w = std::make_unique<Window>();
    const uintptr_t key = detail::newHandleKey();
    hwnd = reinterpret_cast<HWND>(key);
    w->handle = hwnd;
    w->owner = detail::currentThreadShared();
    w->windowClass = c;
    // Each window has its own copy, so SetWindowLongPtrA replaces the procedure of one window and
    // not of its class.
    w->procedure = c->info.lpfnWndProc;
    w->style = style;
    w->parent = parent;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    w->visible = visible;
    w->minimized = (style & WS_MINIMIZE) != 0;
    w->dc = dc;
    ++c->windows;
    // Linked even without WS_CHILD, so such a window is destroyed with its parent too.
    if (p) p->children.push_back(hwnd);
    me.windows.push_back(hwnd);
    // Taken before the move below empties w; the Window itself stays where it is.
    Window& created = *w;
    ws.windows.emplace(key, std::move(w));
    if (visible) invalidateLocked(created, nullptr, true);
  }
  // Follows the field order of CREATESTRUCTA, in which height comes before width and y before x.
  CREATESTRUCTA cs{param, instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                   title, className, exStyle};
  // Fails when a handler has already destroyed the window, which keeps the failure paths below
  // from tearing it down twice.
  auto claim = [&] {
    WindowSystem& ws = detail::windowSystem();
    std::lock_guard lock(ws.lock);
    return claimLocked(detail::findWindowLocked(ws, hwnd), me);
  };
  // A window refused at this stage gets WM_NCDESTROY but no WM_DESTROY, as it never received
  // WM_CREATE.
  if (!detail::callWindow(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (claim()) {
      detail::callWindow(hwnd, WM_NCDESTROY, 0, 0);
      finalize(hwnd, me);
    }
    return nullptr;
  }
  // Only -1 refuses; 0 or any other answer lets creation go on. By now the handler may have made
  // children, so the whole tree is destroyed.
  if (detail::callWindow(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (claim()) destroyTree(hwnd, me);
    return nullptr;
  }
  // Width is the low word and height the high one: 640 by 480 gives 0x01E00280. Larger values keep
  // only their low 16 bits.
  detail::callWindow(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(width), WORD(height)));
  // A negative position survives as a signed 16-bit value: -8 is sent as 0xFFF8, so handlers must
  // sign-extend each word.
  detail::callWindow(hwnd, WM_MOVE, 0, MAKELPARAM(WORD(x), WORD(y)));
  if (visible) detail::callWindow(hwnd, WM_SHOWWINDOW, TRUE, 0);
  // Any of these handlers may have destroyed the window.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// When this returns TRUE, the handlers have run and the handle is dead. Only the owning thread can
// succeed.
BOOL DestroyWindow(HWND window) {
  ThreadState& me = detail::currentThread();
  {
    WindowSystem& ws = detail::windowSystem();
    std::lock_guard lock(ws.lock);
    if (!claimLocked(detail::findWindowLocked(ws, window), me)) return FALSE;
  }
  destroyTree(window, me);
  return TRUE;
}

// Stays TRUE while the window is being destroyed, until finalize removes it. For another thread's
// window the answer may be out of date on return.
BOOL IsWindow(HWND window) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  return detail::findWindowLocked(ws, window) ? TRUE : FALSE;
}

HWND GetParent(HWND window) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  Window* w = detail::findWindowLocked(ws, window);
  return w ? w->parent : nullptr;
}

// The capacity includes the terminating zero: "Button" with capacity 4 stores "But" and returns 3.
int GetClassNameA(HWND window, char* name, int capacity) {
  if (!name || capacity < 1) return 0;
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  Window* w = detail::findWindowLocked(ws, window);
  if (!w) {
    name[0] = 0;
    return 0;
  }
  const std::string& registered = w->windowClass->name;
  const size_t length = std::min(registered.size(), static_cast<size_t>(capacity) - 1);
  registered.copy(name, length);
  name[length] = 0;
  return static_cast<int>(length);
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  Window* w = detail::findWindowLocked(ws, window);
  if (!w) return 0;
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->owner->id;
}

// A result of 0 can mean failure or that the previous value was 0. A new procedure takes effect
// with the next message looked up; a call in progress carries on with the old one.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  Window* w = detail::findWindowLocked(ws, window);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: {
      // A window without a procedure could not take its next message.
      if (!value) return 0;
      WNDPROC previous = w->procedure;
      w->procedure = reinterpret_cast<WNDPROC>(value);
      return reinterpret_cast<LONG_PTR>(previous);
    }
    case GWLP_USERDATA: {
      LONG_PTR previous = w->userData;
      w->userData = value;
      return previous;
    }
    default:
      return 0;
  }
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  Window* w = detail::findWindowLocked(ws, window);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->procedure);
    case GWLP_USERDATA:
      return w->userData;
    default:
      return 0;
  }
}

// Calls straight through without lock or lookup, so a replacement procedure can pass messages on
// to the one it replaced.
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowSystem& ws = detail::windowSystem();
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The paint pair runs even though nothing is drawn: BeginPaint validates the window, and
      // without that its WM_PAINT would stay due.
      if (BeginPaint(window, &ps)) EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush;
      RECT area;
      {
        std::lock_guard lock(ws.lock);
        Window* w = detail::findWindowLocked(ws, window);
        if (!w) return 0;
        brush = w->windowClass->info.hbrBackground;
        // Within BeginPaint only the part being painted is filled; at other times painting is
        // empty and the whole client area is used.
        area = isEmpty(w->painting) ? clientRect(*w) : w->painting;
      }
      // Answering 0 makes BeginPaint tell the painter that the background still needs erasing.
      if (!brush) return 0;
      FillRect(reinterpret_cast<HDC>(wParam), &area, brush);
      return 1;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SETCURSOR: {
      // A child lets its parent decide first, so that a parent can keep one
      // cursor over all of its children.
      HWND parent = nullptr;
      HCURSOR cursor;
      {
        std::lock_guard lock(ws.lock);
        Window* w = detail::findWindowLocked(ws, window);
        if (!w) return FALSE;
        if (w->style & WS_CHILD) parent = w->parent;
        cursor = w->windowClass->info.hCursor;
      }
      // Each child asks its parent before acting, so the outermost window decides first. The lock
      // is already released, as the parent's handler will need it.
      if (parent && SendMessageA(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (!cursor) return FALSE;
      SetCursor(cursor);
      return TRUE;
    }
    default:
      return 0;
  }
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  bool sized;
  bool moved;
  {
    WindowSystem& ws = detail::windowSystem();
    std::lock_guard lock(ws.lock);
    Window* w = detail::findWindowLocked(ws, window);
    if (!w) return FALSE;
    // Compared before the new values are stored, so a call that changes nothing sends no messages.
    sized = w->width != width || w->height != height;
    moved = w->x != x || w->y != y;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    if (sized) {
      detail::resizeWindowDC(w->dc, width, height);
      if (w->invalid) {
        // Cuts the pending region to the new size: {0,0,200,100} in a window shrunk to 150 by 80
        // becomes {0,0,150,80}. If nothing is left, the window is validated so that no paint stays
        // due.
        RECT kept = intersection(w->update, clientRect(*w));
        if (isEmpty(kept)) {
          validateLocked(*w);
        } else {
          w->update = kept;
        }
      }
    }
    if (repaint) invalidateLocked(*w, nullptr, true);
  }
  // Sent rather than called directly, because the caller need not be the owning thread. The
  // handler may destroy the window, so only the handle is used from here on.
  if (sized) SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(width), WORD(height)));
  if (moved) SendMessageA(window, WM_MOVE, 0, MAKELPARAM(WORD(x), WORD(y)));
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  Window* w = detail::findWindowLocked(ws, window);
  if (!w) return FALSE;
  *rect = clientRect(*w);
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  Window* w = detail::findWindowLocked(ws, window);
  if (!w) return FALSE;
  *rect = RECT{w->x, w->y, saturatedSum(w->x, w->width), saturatedSum(w->y, w->height)};
  return TRUE;
}

// Returns whether the window was visible before, not whether the call worked: FALSE also stands
// for a missing window or an unknown command.
BOOL ShowWindow(HWND window, int command) {
  bool was;
  bool now;
  {
    WindowSystem& ws = detail::windowSystem();
    std::lock_guard lock(ws.lock);
    Window* w = detail::findWindowLocked(ws, window);
    if (!w) return FALSE;
    was = w->visible;
    switch (command) {
      case SW_HIDE:
        w->visible = false;
        break;
      case SW_SHOWNORMAL:
      case SW_MAXIMIZE:
      case SW_RESTORE:
      case SW_SHOWDEFAULT:
        w->visible = true;
        w->minimized = false;
        break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
      case SW_FORCEMINIMIZE:
        // A minimized window still counts as visible; only SW_HIDE clears the flag.
        w->visible = true;
        w->minimized = true;
        break;
      case SW_SHOWNOACTIVATE:
      case SW_SHOW:
      case SW_SHOWNA:
        // Leaves minimized as it was, unlike the restoring commands above.
        w->visible = true;
        break;
      default:
        return FALSE;
    }
    now = w->visible;
    if (!was && now) invalidateLocked(*w, nullptr, true);
  }
  if (was != now) SendMessageA(window, WM_SHOWWINDOW, now ? TRUE : FALSE, 0);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  Window* w = detail::findWindowLocked(ws, window);
  if (!w) return FALSE;
  // Shown only when every ancestor is shown too.
  for (; w; w = detail::findWindowLocked(ws, w->parent)) {
    if (!w->visible) return FALSE;
  }
  return TRUE;
}

BOOL IsIconic(HWND window) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  Window* w = detail::findWindowLocked(ws, window);
  return w && w->minimized ? TRUE : FALSE;
}

// --- Painting ----------------------------------------------------------------

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  if (!window) {
    // With no window given, every window is invalidated in full and rect is ignored.
    for (auto& entry : ws.windows) invalidateLocked(*entry.second, nullptr, erase != FALSE);
    return TRUE;
  }
  Window* w = detail::findWindowLocked(ws, window);
  if (!w) return FALSE;
  invalidateLocked(*w, rect, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  Window* w = detail::findWindowLocked(ws, window);
  if (!w) return FALSE;
  // The region is a single rectangle and cannot have a part cut out. With {0,0,100,100} pending,
  // validating {0,0,50,100} leaves all of it pending, though the call returns TRUE.
  if (w->invalid && (!rect || contains(*rect, w->update))) validateLocked(*w);
  return TRUE;
}

// Only reports: the region stays pending and the last argument is ignored.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  Window* w = detail::findWindowLocked(ws, window);
  if (!w) return FALSE;
  if (rect) *rect = w->invalid ? w->update : RECT{0, 0, 0, 0};
  return w->invalid ? TRUE : FALSE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!paint) return nullptr;
  HDC dc;
  bool erase;
  RECT area;
  {
    WindowSystem& ws = detail::windowSystem();
    std::lock_guard lock(ws.lock);
    Window* w = detail::findWindowLocked(ws, window);
    if (!w) return nullptr;
    // Region and erase flag are copied before validateLocked clears them. Validating before the
    // painting starts means that an invalidation made meanwhile causes another WM_PAINT and is not
    // lost.
    area = w->invalid ? w->update : RECT{0, 0, 0, 0};
    erase = w->erase;
    w->painting = area;
    validateLocked(*w);
    dc = w->dc;
  }
  BOOL mustErase = FALSE;
  // The handler takes ws.lock itself, so this is sent after its release. An answer of 0 means that
  // nobody erased.
  if (erase) mustErase = SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  *paint = PAINTSTRUCT{dc, mustErase, area};
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  Window* w = detail::findWindowLocked(ws, window);
  if (!w) return FALSE;
  // From here on, WM_ERASEBKGND fills the whole client area again.
  w->painting = RECT{0, 0, 0, 0};
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  bool invalid;
  {
    WindowSystem& ws = detail::windowSystem();
    std::lock_guard lock(ws.lock);
    Window* w = detail::findWindowLocked(ws, window);
    if (!w) return FALSE;
    invalid = w->invalid;
  }
  // Goes straight to the procedure instead of waiting for the queue to find the paint due. A
  // window with nothing pending gets no message.
  if (invalid) SendMessageA(window, WM_PAINT, 0, 0);
  return TRUE;
}

HDC GetDC(HWND window) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  if (!window) {
    // Made on first use and then shared; if creation fails, the next call tries again.
    if (!ws.desktopDc) ws.desktopDc = detail::createWindowDC(1, 1);
    return ws.desktopDc;
  }
  Window* w = detail::findWindowLocked(ws, window);
  // Every caller gets the window's one DC, which lives until finalize.
  return w ? w->dc : nullptr;
}

// Frees nothing; the result only says whether dc belongs to that window or, for a null window, to
// the desktop.
int ReleaseDC(HWND window, HDC dc) {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  if (!window) return dc && dc == ws.desktopDc ? 1 : 0;
  Window* w = detail::findWindowLocked(ws, window);
  return w && w->dc == dc ? 1 : 0;
}

// --- Capture and cursor ------------------------------------------------------

HWND SetCapture(HWND window) {
  HWND previous;
  {
    WindowSystem& ws = detail::windowSystem();
    std::lock_guard lock(ws.lock);
    // Null is refused like any unknown handle, so the capture is given up through ReleaseCapture.
    if (!detail::findWindowLocked(ws, window)) return nullptr;
    previous = ws.capture;
    ws.capture = window;
  }
  // Capturing again with the same window changes nothing and sends no message.
  if (previous && previous != window) {
    SendMessageA(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  }
  return previous;
}

BOOL ReleaseCapture() {
  HWND previous;
  {
    WindowSystem& ws = detail::windowSystem();
    std::lock_guard lock(ws.lock);
    // There is one capture for the whole process, so this releases it whichever thread's window
    // holds it.
    previous = ws.capture;
    ws.capture = nullptr;
  }
  if (previous) SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  return ws.capture;
}

HCURSOR SetCursor(HCURSOR cursor) {
  // A null cursor is valid and clears the current one, so only other handles are checked. A handle
  // whose width stays 0 is refused and the current cursor kept.
  if (cursor) {
    // The size is reported for any cursor the GDI tables hold.
    int width = 0;
    getCursorPicture(cursor, nullptr, 0, &width, nullptr, nullptr, nullptr);
    if (width <= 0) return nullptr;
  }
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  HCURSOR previous = ws.cursor;
  ws.cursor = cursor;
  return previous;
}

HCURSOR GetCursor() {
  WindowSystem& ws = detail::windowSystem();
  std::lock_guard lock(ws.lock);
  return ws.cursor;
}

// Acts as if the mouse had just moved over the client area, letting the window and its parents
// choose, then reads back what is set. If no handler sets one, the earlier cursor is returned.
HCURSOR refreshCursor(HWND window) {
  if (!IsWindow(window)) return nullptr;
  SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  return GetCursor();
}

}  // namespace plat
