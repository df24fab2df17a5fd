// The stand-in's own windows: a hidden window that wakes its loop, page windows
// and the child windows of windowed embeds.
#pragma once

#include "platform/types.h"

namespace kwm::browser {

inline constexpr const char* kMessageWindowClass = "KwmBrowserMessages";
inline constexpr const char* kPageWindowClass = "KwmBrowserPage";
inline constexpr const char* kEmbedWindowClass = "KwmBrowserEmbed";

// Posted to the message window so that a waiting loop wakes up; wParam says why.
inline constexpr plat::UINT kWakeMessage = 0x0400 + 1;  // WM_USER + 1
inline constexpr plat::WPARAM kWakeWork = 0;
inline constexpr plat::WPARAM kWakeRetry = 1;

// Registers the three classes once per process.
void registerWindowClasses();

}  // namespace kwm::browser
