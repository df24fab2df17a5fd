// Running a native's work on the UI thread, where the plug-in instances live.
#pragma once

#include <functional>

namespace kwm::bridge {

// Made when the classes are bound (on the UI thread), gone when they are
// unbound. Until then, and after, runOnUiThread runs nothing.
void openUiCaller();
void closeUiCaller();

// Runs work on the UI thread and returns when it has run (at once on the UI
// thread itself); while it waits the calling thread still answers messages
// sent to it. False, with nothing run, without a caller or when the UI thread
// is gone.
bool runOnUiThread(const std::function<void()>& work);

}  // namespace kwm::bridge
