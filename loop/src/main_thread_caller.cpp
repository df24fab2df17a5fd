#include "loop/main_thread_caller.h"

#include "loop/window_class.h"

namespace kwm::loop {

// Sent and posted calls share WM_USER with the call object in wParam. A send
// also passes, in lParam, a flag on the sender's stack that the procedure sets
// before running the call: SendMessageA answers 0 both for a handled call and for
// one that never arrived, and only the flag tells the sender to delete the
// undelivered call itself. Posts pass 0.
MainThreadCaller::MainThreadCaller() {
  if (!ensureWindowClass(WindowKind::mainThreadCaller, &MainThreadCaller::windowProcedure)) return;
  const WindowClassName name = windowClassName(WindowKind::mainThreadCaller);
  window_ = plat::CreateWindowExA(0, name.text, "", plat::WS_POPUPWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
  if (window_) plat::SetWindowLongPtrA(window_, plat::GWLP_USERDATA, reinterpret_cast<plat::LONG_PTR>(this));
}

MainThreadCaller::~MainThreadCaller() {
  if (window_) plat::DestroyWindow(window_);
  // The window is gone, so nothing can run these any more, and a post racing
  // with this destructor fails and deletes its own call.
  std::unordered_set<CallObject*> lost;
  {
    std::lock_guard lock(postedMutex_);
    lost.swap(posted_);
  }
  for (CallObject* call : lost) delete call;
}

bool MainThreadCaller::send(CallObject* call) {
  bool delivered = false;
  if (window_) {
    plat::SendMessageA(window_, plat::WM_USER, reinterpret_cast<plat::WPARAM>(call),
                       reinterpret_cast<plat::LPARAM>(&delivered));
  }
  if (!delivered) delete call;
  return delivered;
}

bool MainThreadCaller::post(CallObject* call) {
  if (!window_) {
    delete call;
    return false;
  }
  {
    // Recorded before posting: the UI thread may run the call before
    // PostMessageA returns.
    std::lock_guard lock(postedMutex_);
    posted_.insert(call);
  }
  if (plat::PostMessageA(window_, plat::WM_USER, reinterpret_cast<plat::WPARAM>(call), 0)) return true;
  forgetPosted(call);
  delete call;
  return false;
}

void MainThreadCaller::forgetPosted(CallObject* call) {
  std::lock_guard lock(postedMutex_);
  posted_.erase(call);
}

plat::LRESULT MainThreadCaller::windowProcedure(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                                plat::LPARAM lParam) {
  if (message != plat::WM_USER) return plat::DefWindowProcA(window, message, wParam, lParam);
  auto* call = reinterpret_cast<CallObject*>(wParam);
  if (lParam != 0) {
    *reinterpret_cast<bool*>(lParam) = true;
  } else if (auto* caller =
                 reinterpret_cast<MainThreadCaller*>(plat::GetWindowLongPtrA(window, plat::GWLP_USERDATA))) {
    caller->forgetPosted(call);
  }
  // The caller is not touched after this: a call may end the instance that owns it.
  call->run();
  delete call;
  return 0;
}

}  // namespace kwm::loop
