// Basic types of the stand-in operating-system layer.
//
// The module was designed against a Win32-style system interface. We keep the
// names and numeric values the module's code decodes (message numbers, key bits,
// wait results), so that the engine reads like the behaviour it must have; the
// layer underneath is our own portable C++.
//
// Handles are opaque values looked up in process-wide tables; the layer never
// dereferences a handle it did not validate, so a stale or forged handle makes a
// call fail instead of touching freed memory.
#pragma once

#include <cstddef>
#include <cstdint>

#define KWM_PLATFORM_API __attribute__((visibility("default")))

namespace plat {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using BOOL = int;
using ATOM = uint16_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using DWORD_PTR = uintptr_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Opaque handle types. Each is a distinct pointer type so that the compiler
// keeps them apart; the values are table keys, not addresses.
struct HANDLE__;
using HANDLE = HANDLE__*;  // kernel objects: mutex, semaphore, event, thread
struct HWND__;
using HWND = HWND__*;
struct HDC__;
using HDC = HDC__*;
struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;  // bitmaps, brushes, palettes (one table)
using HBITMAP = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HPALETTE = HGDIOBJ;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HMENU__;
using HMENU = HMENU__*;

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

constexpr DWORD INFINITE = 0xFFFFFFFFu;

}  // namespace plat
