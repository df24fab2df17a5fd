// PluginInstance: the object behind one browser instance (NPP). The handle's
// private data field holds it from NPP_New until NPP_Destroy.
//
// It adds to WorldHost what depends on the browser: the window part and its
// message map, the browser's handle and window description, and the browser
// calls of the transparency switch and of repainting.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/wide_string.h"
#include "platform/npapi.h"
#include "scripting.h"
#include "url_downloader.h"
#include "window_part.h"
#include "world_host.h"

namespace kwm::host {

class PluginInstance : public WorldHost, private MessageMap {
 public:
  // Builds the instance for the browser's handle, on the UI thread: the host's
  // parts, then initialise(), which applies transparent false and so asks the
  // browser for a windowless, transparent plug-in.
  explicit PluginInstance(NPP instance);
  // Runs destroy() if NPP_Destroy did not.
  ~PluginInstance() override;

  // The teardown of NPP_Destroy after the state is saved: shutdown(); the
  // instance's requested streams still open are cancelled (NPRES_USER_BREAK);
  // the pending world goes, then the download manager (after every world,
  // since their content cancels its downloads as it is released); the window
  // part lets go of its window (restoring a subclassed window's procedure if it
  // is still ours, destroying the hidden child); then the world URL and an
  // owned cursor go. Only the first call does anything.
  void destroy();

  // NPP_NewStream for the world stream: a pending world with its decoder, the
  // world URL (first '|' made ':') and the pending world's base from it, and
  // the stream's StreamSink. After a restore from saved data the world built
  // from them is kept (it may still wait for its downloads) and the stream is
  // read to its end with its bytes thrown away; the URL still becomes the
  // world URL, and that world's base unless its saved state carried one.
  // NPERR_OUT_OF_MEMORY_ERROR when the sink cannot be made.
  NPError openWorldStream(NPStream* stream);
  // NPP_New's saved data with save state on: decoded as a complete world file
  // into a pending world, which starts as a streamed world does. The buffer
  // stays the caller's.
  void restoreSavedData(const NPSavedData& saved);
  // NPP_Destroy's saved data with save state on: the current world written
  // uncompressed, in a record and buffer from NPN_MemAlloc, once the page's
  // own world has started. Before that, the saved data this instance was
  // restored from, unchanged, while the world built from it still waits for
  // its downloads; otherwise nothing. Null when nothing is saved, or when
  // either allocation fails.
  NPSavedData* saveState();

  // After the host's part: the first opaque paint switches the page to
  // opaque when the value is false; and unless the value stays true, the
  // browser is told that the plug-in is windowless and transparent.
  void setTransparent(bool transparent) override;
  // Windowed: the whole window is invalidated, without erasing. Windowless:
  // the browser is asked to repaint the plug-in's rectangle, unless an
  // NPP_Destroy is in progress. Nothing before the first window.
  void requestRepaint() override;
  // Tells the browser which kind of renderer draws now.
  void rendererReplaced() override;

  // The set-window step of NPP_SetWindow. Windowed: the first window is
  // subclassed and the world's update thread started; the same window again is
  // only sized; another window stops the thread and lets go of the old one,
  // attaching nothing until the next call. Windowless: the first call makes the
  // hidden child of the browser's window (when the browser names it) and
  // starts the thread; a later call with the same description and size does
  // nothing. A call of the other mode than the attached one lets go as another
  // window does. Other window types are ignored.
  void setWindow(NPWindow* window);

  // KWMPlugin.setMouseCapture: SetCapture on the window part's window, and the
  // mouse counts as captured, so that mouse messages, which then arrive in the
  // browser window's coordinates, have the plug-in's position subtracted.
  // Without a window (windowless, the browser named none) nothing is captured
  // and the coordinates stay as they come.
  void setMouseCapture();
  // KWMPlugin.releaseMouseCapture: ReleaseCapture; the mouse no longer counts
  // as captured.
  void releaseMouseCapture();

  // NPP_Print's embedded branch: under the world lock a temporary software
  // renderer the print window's size in twentieths renders the world once and
  // is stretched onto the printer's device context at the print window.
  void printEmbedded(const NPEmbedPrint& print);

  // The message map: NPP_HandleEvent passes windowless events here with no
  // window; the attached window's messages arrive the same way.
  bool handleMessage(plat::HWND window, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam,
                     plat::LRESULT& result) {
    return processWindowMessage(window, message, wParam, lParam, result);
  }

  NPP browserInstance() const { return browserInstance_; }
  NPWindow* browserWindow() const { return browserWindow_; }
  const WindowPart& windowPart() const { return windowPart_; }
  bool restoredFromSavedData() const { return restoredFromSavedData_; }
  bool zeroZeroHack() const { return zeroZeroHack_; }
  void setZeroZeroHack(bool on) { zeroZeroHack_ = on; }
  const WideString& worldUrl() const { return worldUrl_; }
  bool mouseCaptured() const { return mouseCaptured_; }
  bool opaqueSwitchPending() const { return opaqueSwitchPending_; }
  // The scripting bridge's state for this instance, made by the bridge when it
  // needs some; destroyed in destroy().
  ScriptingPart* scriptingPart() const { return scriptingPart_.get(); }
  void setScriptingPart(std::unique_ptr<ScriptingPart> part) { scriptingPart_ = std::move(part); }

 private:
  enum class Attachment { none, windowed, windowless };

  bool processWindowMessage(plat::HWND window, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam,
                            plat::LRESULT& result) override;
  bool onSize(plat::WPARAM wParam, plat::LPARAM lParam);
  // One field of the view the host's user sets (platform/view_message.h);
  // the last message of a set applies it.
  void onViewMessage(plat::WPARAM wParam, plat::LPARAM lParam);
  bool onPaint(plat::WPARAM wParam, plat::LPARAM lParam);
  // Windowed: under the dispatching lock, between BeginPaint and EndPaint, the
  // frame at the client rectangle, then frameConsumed.
  void paintWindowed();
  // Windowless: skipped (without frameConsumed) at 0,0 while zeroZeroHack is
  // set, without a renderer, or while the hidden child's grandparent is
  // minimised. Otherwise, under the plain lock, the frame goes into the
  // NPWindow's device context at its rectangle; the first paint after an
  // opaque setting captures the page under it first and then tells the browser
  // the plug-in is windowed and opaque. Then frameConsumed.
  void paintWindowless();
  bool onSetCursor(plat::WPARAM wParam, plat::LPARAM lParam);
  // A mouse message: keys from the MK_ bits, x and y from lParam (less the
  // NPWindow's position while captured), to deliverMouseEvent.
  void onMouse(MouseEvent event, plat::WPARAM wParam, plat::LPARAM lParam);
  bool onDoubleClick(plat::WPARAM wParam, plat::LPARAM lParam);

  void setWindowed(NPWindow* window);
  void setWindowless(NPWindow* window);
  // Stops the update thread, lets go of the window, forgets the description.
  void detachWindow();
  // The sizing step: under the world lock (plain: this runs inside browser
  // calls), gives the renderer its output window and, when the size changed,
  // resizes it and renders a frame at once; starts the update thread if it
  // does not run and requests an update. Nothing without a renderer.
  void size(uint32_t width, uint32_t height, plat::HWND window);
  void startUpdateThread();

  WindowPart windowPart_;
  NPP browserInstance_;
  NPWindow* browserWindow_ = nullptr;
  bool restoredFromSavedData_ = false;
  // The view being set by WM_KWM_VIEW messages, until they apply it.
  renderer::ViewOverride pendingView_;
  Vec3 eyeOfPending_{};
  bool pendingHasEye_ = false;
  bool zeroZeroHack_ = true;
  WideString worldUrl_;
  bool mouseCaptured_ = false;
  bool opaqueSwitchPending_ = false;
  // The saved data the instance was restored from, handed back when the page
  // is left before the restored world starts.
  std::vector<uint8_t> restoredBytes_;

  Attachment attachment_ = Attachment::none;
  // The size the sizing step last applied: the renderer's size, for the
  // windowless test of an unchanged window.
  uint32_t sizedWidth_ = 0;
  uint32_t sizedHeight_ = 0;
  bool destroyed_ = false;
  UrlDownloaderFactory downloaderFactory_;
  std::unique_ptr<ScriptingPart> scriptingPart_;
};

// The instance an NPP handle carries, or null.
inline PluginInstance* pluginInstanceOf(NPP instance) {
  return instance ? static_cast<PluginInstance*>(instance->pdata) : nullptr;
}

}  // namespace kwm::host
