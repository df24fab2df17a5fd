// Message queues and windows.
//
// Every thread that owns windows (or has had a message sent to it) has a queue
// with two parts: sent messages, whose sender blocks until the owner has run the
// handler (a send from the owning thread runs at once), and posted messages, run
// when the owner next pumps. Sent messages are delivered by GetMessageA,
// PeekMessageA (with or without PM_REMOVE), SendMessageA waiting for its own
// answer, and by the caller of a dispatching wait.
//
// A window belongs to the thread that created it and has a replaceable window
// procedure (GWLP_WNDPROC), so a plug-in can subclass a window and put the old
// procedure back. InvalidateRect accumulates an update region; the owner's queue
// then yields one WM_PAINT (after all posted messages) until BeginPaint/EndPaint
// validates it.
#pragma once

#include "platform/types.h"

namespace plat {

// Message numbers (the values the module decodes).
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_USER = 0x0400;

// Key-state bits of mouse messages' wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

constexpr WORD WHEEL_DELTA = 120;

// WM_SETCURSOR's hit-test code (low word of lParam) for the client area; the
// high word is the mouse message that moved the pointer.
constexpr WORD HTCLIENT = 1;

// WM_SIZE wParam values.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// PeekMessageA flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000u;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_MINIMIZE = 0x20000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;

// System colour indices (a class background brush may be index + 1).
constexpr int COLOR_WINDOW = 5;

// SetWindowLongPtrA / GetWindowLongPtrA indices.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_USERDATA = -21;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HCURSOR hIcon;  // icons are not drawn here; kept for the record
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  HCURSOR hIconSm;
};

// What WM_NCCREATE and WM_CREATE carry in lParam.
struct CREATESTRUCTA {
  void* lpCreateParams;  // CreateWindowExA's last argument
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  const char* lpszName;
  const char* lpszClass;
  DWORD dwExStyle;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

// Helpers for the packing the module decodes.
constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
  return static_cast<WPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<short>(HIWORD(w)); }
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM w) { return LOWORD(w); }
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<short>(LOWORD(static_cast<uintptr_t>(l))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<short>(HIWORD(static_cast<uintptr_t>(l))); }

// Classes. A class name registered twice fails the second time (0); names are
// compared without case, and a class name may also be given as its atom. A class
// with live windows cannot be unregistered. Menu names are not kept.
KWM_PLATFORM_API ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
KWM_PLATFORM_API BOOL GetClassInfoExA(HINSTANCE instance, const char* className, WNDCLASSEXA* out);
KWM_PLATFORM_API BOOL UnregisterClassA(const char* className, HINSTANCE instance);

// Windows. Creation sends WM_NCCREATE (FALSE fails the creation), WM_CREATE (-1
// fails it), then WM_SIZE and WM_MOVE, and WM_SHOWWINDOW for a WS_VISIBLE
// window, which starts out invalid so that it paints. WS_CHILD needs a parent.
// DestroyWindow works on the owning thread only: it sends WM_DESTROY to the
// window and then to its children, and WM_NCDESTROY to the children first and
// the window last; a child owned by another thread is destroyed by its owner
// before DestroyWindow returns (when the destroying thread is ending, at the
// owner's next pump instead). Afterwards the handle is dead for good. A window
// has no frame: its whole rectangle is client area, with a backing surface of
// its size, which BeginPaint hands out as the window's device context. A window
// still alive when its thread ends is destroyed then.
KWM_PLATFORM_API HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style,
                                      int x, int y, int width, int height, HWND parent, HMENU menu,
                                      HINSTANCE instance, void* param);
KWM_PLATFORM_API BOOL DestroyWindow(HWND window);
KWM_PLATFORM_API BOOL IsWindow(HWND window);
KWM_PLATFORM_API HWND GetParent(HWND window);
// The name of the window's class as it was registered, cut to fit `capacity`
// (with the terminating 0); answers its length, 0 for a window that is gone.
KWM_PLATFORM_API int GetClassNameA(HWND window, char* name, int capacity);
KWM_PLATFORM_API DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
KWM_PLATFORM_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
KWM_PLATFORM_API LONG_PTR GetWindowLongPtrA(HWND window, int index);
KWM_PLATFORM_API LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam);
KWM_PLATFORM_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Moves and resizes; a size change sends WM_SIZE and resizes the backing surface.
KWM_PLATFORM_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
KWM_PLATFORM_API BOOL GetClientRect(HWND window, RECT* rect);
// Position relative to the parent's client area (screen for top-level windows).
KWM_PLATFORM_API BOOL GetWindowRect(HWND window, RECT* rect);
KWM_PLATFORM_API BOOL ShowWindow(HWND window, int command);
KWM_PLATFORM_API BOOL IsWindowVisible(HWND window);
KWM_PLATFORM_API BOOL IsIconic(HWND window);

// Painting. The update region is kept as its bounding rectangle, clipped to the
// client area; an empty one (a window of no size) asks for no paint. Hidden
// windows are painted too. A null window invalidates the whole of every window
// of the process (the desktop). With erase, BeginPaint first sends WM_ERASEBKGND,
// which DefWindowProcA answers by filling the painted rectangle with the class
// background. A partial ValidateRect that leaves a hole keeps the whole rectangle.
KWM_PLATFORM_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
KWM_PLATFORM_API BOOL ValidateRect(HWND window, const RECT* rect);
KWM_PLATFORM_API BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
KWM_PLATFORM_API HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
KWM_PLATFORM_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
KWM_PLATFORM_API BOOL UpdateWindow(HWND window);  // sends WM_PAINT now if the window is invalid
// The window's device context outside painting (its backing surface). A null
// window gives the desktop's DC, which answers device queries (the screen
// depth); there is no screen picture behind it.
KWM_PLATFORM_API HDC GetDC(HWND window);
KWM_PLATFORM_API int ReleaseDC(HWND window, HDC dc);

// Messages. SendMessageA to a window of another thread blocks until that thread
// has run the handler, delivering messages sent to the caller meanwhile; it fails
// (returns 0) when the window dies or its thread ends first. PostMessageA with a
// null window posts a thread message to the caller; messages posted to a window
// that is then destroyed are dropped. DispatchMessageA runs a window's
// procedure only on the window's own thread. Input from a host (mouse, keys)
// arrives as posted messages.
KWM_PLATFORM_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KWM_PLATFORM_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KWM_PLATFORM_API BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
KWM_PLATFORM_API void PostQuitMessage(int exitCode);
// Delivers pending sent messages first; then returns a posted message (oldest
// first), (after PostQuitMessage) WM_QUIT, or a WM_PAINT for the oldest invalid
// window, in that order. WM_PAINT stays until the window is validated. A window
// filter names a window of the calling thread, (HWND)-1 asks for thread
// messages only; a filter range of 0, 0 takes every message. GetMessageA
// blocks and returns 0 for WM_QUIT, -1 for a bad filter window.
KWM_PLATFORM_API BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
KWM_PLATFORM_API BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT remove);
KWM_PLATFORM_API LRESULT DispatchMessageA(const MSG* message);
KWM_PLATFORM_API BOOL TranslateMessage(const MSG* message);
// True while the calling thread is running a message sent from another thread.
KWM_PLATFORM_API BOOL InSendMessage();

// Mouse capture and cursors, process-wide. The window losing the capture gets
// WM_CAPTURECHANGED (lParam: the new capture window or null); destroying the
// capture window releases it. SetCursor refuses (null, nothing changed) a
// handle that names no cursor.
KWM_PLATFORM_API HWND SetCapture(HWND window);
KWM_PLATFORM_API BOOL ReleaseCapture();
KWM_PLATFORM_API HWND GetCapture();
KWM_PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
KWM_PLATFORM_API HCURSOR GetCursor();
// What the system does when the pointer moves over a window's client area:
// sends it WM_SETCURSOR (wParam the window, lParam HTCLIENT and WM_MOUSEMOVE),
// whose handler or default procedure sets the cursor, and answers the current
// cursor afterwards. Null for a window that is gone. For hosts that show the
// cursor a window asks for.
KWM_PLATFORM_API HCURSOR refreshCursor(HWND window);

}  // namespace plat
