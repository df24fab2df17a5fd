/*
 * Renders already projected triangles off screen through fixed-function OpenGL on an EGL context.
 * Render states, stage states, texture bindings and vertices are recorded in plain memory and
 * reach GL at a draw, when applyState translates the tables and draw builds the vertex arrays.
 * Setup has an order: loadLibrary, createDisplay, setCooperativeLevel, queryDirect3D, then a
 * target with a depth surface attached, createDevice and the vertex buffer; beginScene loads the
 * matrices that draws rely on. Surfaces sit in one map by id, and current_ names the framebuffer
 * that copies rebind when done. Work that touches GL goes as closures to a GlThread while the
 * caller waits.
 */
#include "device/gl_device.h"

// Prototypes only, for the types of the entry points looked up below.
#define GL_GLEXT_PROTOTYPES 1
#include <dlfcn.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gdi.h"

namespace kwm::device {
namespace {

// The GL entry points, looked up through EGL rather than linked: a process
// may hold another GL library (the benchmarks' OSMesa reference) whose
// exported gl* symbols would otherwise stand in for these.
#define KWM_GL_FUNCTIONS(X)    \
  X(glActiveTexture)           \
  X(glAlphaFunc)               \
  X(glBindFramebuffer)         \
  X(glBindRenderbuffer)        \
  X(glBindTexture)             \
  X(glBlendFunc)               \
  X(glBlitFramebuffer)         \
  X(glCheckFramebufferStatus)  \
  X(glClear)                   \
  X(glClearColor)              \
  X(glClearDepth)              \
  X(glClientActiveTexture)     \
  X(glColorMask)               \
  X(glColorPointer)            \
  X(glDeleteFramebuffers)      \
  X(glDeleteRenderbuffers)     \
  X(glDeleteTextures)          \
  X(glDepthFunc)               \
  X(glDepthMask)               \
  X(glDisable)                 \
  X(glDrawArrays)              \
  X(glEnable)                  \
  X(glEnableClientState)       \
  X(glFinish)                  \
  X(glFlush)                   \
  X(glFogCoordPointer)         \
  X(glFogf)                    \
  X(glFogfv)                   \
  X(glFogi)                    \
  X(glFramebufferRenderbuffer) \
  X(glFramebufferTexture2D)    \
  X(glGenFramebuffers)         \
  X(glGenRenderbuffers)        \
  X(glGenTextures)             \
  X(glGenerateMipmap)          \
  X(glGetError)                \
  X(glGetIntegerv)             \
  X(glGetString)               \
  X(glLoadIdentity)            \
  X(glMatrixMode)              \
  X(glOrtho)                   \
  X(glPixelStorei)             \
  X(glReadPixels)              \
  X(glRenderbufferStorage)     \
  X(glSecondaryColorPointer)   \
  X(glShadeModel)              \
  X(glTexCoordPointer)         \
  X(glTexEnvf)                 \
  X(glTexEnvfv)                \
  X(glTexEnvi)                 \
  X(glTexImage2D)              \
  X(glTexParameteri)           \
  X(glTexSubImage2D)           \
  X(glVertexPointer)           \
  X(glViewport)

// One function pointer per name in the list above, typed from the header's prototype. A new entry
// point needs only a new line in that list: the member and its lookup both follow from it.
struct GlFunctions {
#define KWM_GL_POINTER(name) decltype(&::name) name = nullptr;
  KWM_GL_FUNCTIONS(KWM_GL_POINTER)
#undef KWM_GL_POINTER
  // True when every entry point was found.
  bool load() {
    // The lookup goes on after a miss, so the result tells whether the whole list was found, not
    // which name failed.
    bool all = true;
#define KWM_GL_LOAD(name)                                               \
  name = reinterpret_cast<decltype(&::name)>(eglGetProcAddress(#name)); \
  all = all && name != nullptr;
    KWM_GL_FUNCTIONS(KWM_GL_LOAD)
#undef KWM_GL_LOAD
    return all;
  }
};
// Looked up once, by the first device made; all null where EGL has no GL.
const GlFunctions& gl() {
  static const GlFunctions table = [] {
    GlFunctions f;
    // A partly filled table is thrown away, so testing one pointer, as queryDirect3D does with
    // glGetString, answers for the whole list.
    if (!f.load()) f = GlFunctions{};
    return f;
  }();
  return table;
}

// Runs closures on one thread, one at a time, each call waiting for its own.
class GlThread {
 public:
  GlThread() : thread_([this] { loop(); }) {}
  ~GlThread() {
    {
      // The flag is set under the mutex so that it cannot fall between loop's test of its
      // condition and its going to sleep, which would lose the wake-up and hang the join.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  GlThread(const GlThread&) = delete;
  GlThread& operator=(const GlThread&) = delete;

  // Queues the closure and blocks until the thread has run it, then hands back its value. The
  // result type must be default-constructible and assignable. A closure must not throw when it
  // comes from another thread: an exception leaving loop would end the process.
  template <class F>
  auto run(F&& f) -> decltype(f()) {
    using R = decltype(f());
    // A call made from a closure already on this thread runs in place. Queued, it would wait for a
    // job that cannot start until the current one returns.
    if (std::this_thread::get_id() == thread_.get_id()) return f();
    // A void closure has no value to store, so an unused int takes its place.
    std::conditional_t<std::is_void_v<R>, int, R> result{};
    bool done = false;
    std::function<void()> job = [&] {
      if constexpr (std::is_void_v<R>) {
        f();
      } else {
        result = f();
      }
    };
    std::unique_lock<std::mutex> lock(mutex_);
    // The queue holds pointers to this call's own stack variables. They stay valid because the
    // function does not return before done is set.
    jobs_.push_back({&job, &done});
    wake_.notify_all();
    // Several callers may sleep on the same condition, so each one tests its own flag and goes
    // back to sleep when another caller's job was the one that finished.
    finished_.wait(lock, [&] { return done; });
    if constexpr (!std::is_void_v<R>) return result;
  }

 private:
  // Borrowed pointers into the waiting caller's stack frame; the queue owns neither.
  struct Job {
    std::function<void()>* work;
    bool* done;
  };
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      // Woken with an empty queue means stop_ is set. Jobs still queued at that moment are run
      // first, so no caller is left waiting.
      if (jobs_.empty()) return;
      Job job = jobs_.front();
      jobs_.pop_front();
      // The mutex is free while the job runs, so other callers can queue theirs meanwhile. It is
      // taken again before done is written, since the waiting caller reads that flag under it.
      lock.unlock();
      (*job.work)();
      lock.lock();
      *job.done = true;
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<Job> jobs_;
  bool stop_ = false;
  std::thread thread_;  // last: starts after the members it uses
};

// Looks for a known name anywhere in the GL renderer string, matching case, since drivers add
// details around it: "llvmpipe (LLVM ...)" counts as software. An empty string matches nothing and
// so counts as hardware.
bool softwareRasteriser(const std::string& renderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (renderer.find(name) != std::string::npos) return true;
  return false;
}

// One surface of whichever kind makeSurface chose; members that do not belong to that kind stay
// zero or empty, and the methods tell the kinds apart by that. There is no destructor to free the
// GL names, so destroy must be called before an entry is dropped.
struct GlSurface {
  SurfaceDesc desc;
  GLuint texture = 0;       // textures and the render target's colour
  GLuint renderbuffer = 0;  // depth
  GLuint framebuffer = 0;   // render target
  // The depth surface's id, set by addAttachedSurface; createDevice refuses a target where this is
  // still 0.
  SurfaceId depth = 0;
  std::vector<uint8_t> staging;  // a texture's texels while locked
  // Bytes from one staging row to the next, without padding.
  int32_t pitch = 0;
  bool mipmapped = false;
  // Made at the first surfaceGetDC, kept for later calls and deleted by destroy.
  plat::HDC dc = nullptr;
  std::vector<uint8_t> readBack;  // what the DC held when handed out
};

// Translates a recorded blend value to GL's; one not listed here blends as GL_ONE.
GLenum blendFactor(uint32_t b) {
  switch (b) {
    case kBlendZero:
      return GL_ZERO;
    case kBlendOne:
      return GL_ONE;
    case kBlendSrcColor:
      return GL_SRC_COLOR;
    case kBlendSrcAlpha:
      return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestColor:
      return GL_DST_COLOR;
    default:
      return GL_ONE;
  }
}

// Serves both the depth test and the alpha test. A value not listed here lets every fragment pass.
GLenum compare(uint32_t f) {
  switch (f) {
    case kCmpLessEqual:
      return GL_LEQUAL;
    case kCmpGreaterEqual:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

// The recorded tables and vertices are written on the caller's thread and read on the GL thread.
// The queue's mutex orders the two, as long as callers use the device one at a time.
class GlDevice final : public DevicePlatform {
 public:
  ~GlDevice() override {
    // The context is current on the device's thread, so the GL names must be deleted there, and
    // before the context is let go below. A device whose setup failed early has no surfaces and no
    // white_, so no GL call is made for it.
    gl_.run([this] {
      for (auto& [id, s] : surfaces_) destroy(s);
      surfaces_.clear();
      if (white_) gl().glDeleteTextures(1, &white_);
      if (display_ != EGL_NO_DISPLAY) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        if (pbuffer_ != EGL_NO_SURFACE) eglDestroySurface(display_, pbuffer_);
        // The display is not terminated: it is the process's one display of
        // its platform, and terminating it unloads the driver (see
        // loadLibrary), whose process-wide state would then point into
        // unmapped code. The next device initialises it again at no cost.
        eglReleaseThread();
      }
    });
  }

  bool loadLibrary() override {
    // Once a display has been opened, the GL libraries stay for the life of
    // the process: drivers are not made to be unloaded (their process-wide
    // state outlives any display), and when the module that linked them is
    // unloaded they would go with it, leaving that state pointing into
    // unmapped code.
    static const bool resident = dlopen("libEGL.so.1", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    (void)resident;
    // eglGetProcAddress may give null here; createDisplay then goes straight to the default
    // display.
    return gl_.run([this] {
      getPlatformDisplay_ =
          reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
      return true;
    });
  }

  bool createDisplay() override {
    return gl_.run([this] {
      if (getPlatformDisplay_)
        display_ = getPlatformDisplay_(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      // The default display is tried both when the surfaceless one is missing and when it exists
      // but will not initialise. After a double failure display_ is reset, which makes the
      // destructor skip its EGL teardown.
      EGLint major = 0, minor = 0;
      if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
        display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
          display_ = EGL_NO_DISPLAY;
          return false;
        }
      }
      return true;
    });
  }

  bool setCooperativeLevel() override {
    // EGL keeps the bound API per thread and starts with OpenGL ES, so this must run on the
    // device's thread and before queryDirect3D creates the context there.
    return gl_.run([] { return eglBindAPI(EGL_OPENGL_API) == EGL_TRUE; });
  }
  bool createClipper() override { return true; }

  // Creates the context, makes it current for the life of the thread, and fills in the renderer
  // name, the limits and the fallback texture. The other methods that use GL depend on its having
  // succeeded.
  bool queryDirect3D() override {
    return gl_.run([this] {
      const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                   EGL_PBUFFER_BIT,
                                   EGL_RENDERABLE_TYPE,
                                   EGL_OPENGL_BIT,
                                   EGL_RED_SIZE,
                                   8,
                                   EGL_GREEN_SIZE,
                                   8,
                                   EGL_BLUE_SIZE,
                                   8,
                                   EGL_ALPHA_SIZE,
                                   8,
                                   EGL_NONE};
      EGLConfig config = nullptr;
      EGLint count = 0;
      eglChooseConfig(display_, attributes, &config, 1, &count);
      // With no matching configuration the context is asked for without one. The pbuffer fallback
      // below needs a configuration, so in that case only a surfaceless context will do.
      context_ = eglCreateContext(display_, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
      if (context_ == EGL_NO_CONTEXT) return false;
      if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
        // Without surfaceless contexts: a small pbuffer to be current on.
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        if (count > 0) pbuffer_ = eglCreatePbufferSurface(display_, config, size);
        if (pbuffer_ == EGL_NO_SURFACE || !eglMakeCurrent(display_, pbuffer_, pbuffer_, context_))
          return false;
      }
      // The function table is empty as a whole when any entry point was missing, and calling
      // through it would crash.
      if (!gl().glGetString) return false;
      const auto* name = reinterpret_cast<const char*>(gl().glGetString(GL_RENDERER));
      renderer_ = name ? name : "";
      hardware_ = !softwareRasteriser(renderer_);
      // Starting values count if a query fails: one texture unit, and a texture size of 0, with
      // which makeSurface refuses every texture.
      GLint units = 1, size = 0, lights = 0;
      gl().glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
      gl().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
      gl().glGetIntegerv(GL_MAX_LIGHTS, &lights);
      // Kept between 1 and kStageCount because units_ bounds the loops over stages_, bound_ and
      // texCoords_, which have kStageCount entries. Driver units beyond that are not used.
      units_ = static_cast<uint32_t>(std::clamp(units, 1, static_cast<GLint>(kStageCount)));
      desc_.textureCaps = kTexCapsProjected;
      desc_.rasterCaps = 0;
      desc_.textureFilterCaps = kFilterLinear | kFilterLinearMipLinear;
      desc_.textureOpCaps = kTexOpSelectArg1 | kTexOpModulate2x;
      desc_.maxTextureWidth = desc_.maxTextureHeight = static_cast<uint32_t>(size);
      desc_.maxTextureBlendStages = static_cast<uint16_t>(units_);
      desc_.maxSimultaneousTextures = static_cast<uint16_t>(units_);
      desc_.maxActiveLights = static_cast<uint32_t>(lights);
      const uint32_t white = 0xFFFFFFFFu;
      // A single white texel, bound by applyState to enabled stages without a texture: multiplying
      // by 1 leaves the other argument as it was.
      gl().glGenTextures(1, &white_);
      gl().glBindTexture(GL_TEXTURE_2D, white_);
      gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
      gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      // Rows are packed without padding on both sides. GL's default alignment of 4 would expect a
      // 16-bit row of 3 texels to take 8 bytes where staging has 6, and the image would shear.
      gl().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      gl().glPixelStorei(GL_PACK_ALIGNMENT, 1);
      return gl().glGetError() == GL_NO_ERROR;
    });
  }

  void releaseClipper() override {}
  void releaseDirect3D() override {}
  void releaseDisplay() override {}

  Result createSurface(const SurfaceDesc& desc, SurfaceId* out) override {
    return gl_.run([&] { return makeSurface(desc, out); });
  }

  // Deletes the surface's GL objects and its device context. An unknown id, or 0, does nothing.
  void releaseSurface(SurfaceId id) override {
    gl_.run([&] {
      auto it = surfaces_.find(id);
      if (it == surfaces_.end()) return;
      // Stages that used the texture go back to having none, so applyState gives them the white
      // texel.
      for (SurfaceId& bound : bound_)
        if (bound == id) bound = 0;
      destroy(it->second);
      surfaces_.erase(it);
    });
  }

  void getDisplayCaps(bool emulation, DisplayCaps* caps) override {
    *caps = {};
    caps->caps2 = emulation ? 0u : kDisplayCaps2CanManageTexture;
    caps->surfaceCaps = kCapsMipmap;
  }

  bool getDeviceIdentifier(DeviceIdentifier* id) override {
    *id = {};
    // At most size - 1 characters are copied into the zeroed struct, so a long renderer name is
    // cut short but still ends in a null.
    std::strncpy(id->description, renderer_.c_str(), sizeof(id->description) - 1);
    return true;
  }

  bool clipperSetWindow(plat::HWND) override { return true; }

  // Joins a depth renderbuffer to a render target; the two must be of those kinds. This has to
  // come before createDevice, which requires a target with a depth surface.
  Result addAttachedSurface(SurfaceId target, SurfaceId depth) override {
    return gl_.run([&]() -> Result {
      auto t = surfaces_.find(target);
      auto d = surfaces_.find(depth);
      if (t == surfaces_.end() || d == surfaces_.end() || !t->second.framebuffer || !d->second.renderbuffer)
        return kFailed;
      gl().glBindFramebuffer(GL_FRAMEBUFFER, t->second.framebuffer);
      gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                     d->second.renderbuffer);
      const bool complete = gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      // The id is recorded even when the framebuffer is incomplete; createDevice checks
      // completeness again for itself.
      t->second.depth = depth;
      return complete ? kOk : kFailed;
    });
  }

  uint32_t surfaceCaps(SurfaceId id) override {
    return gl_.run([&] {
      auto it = surfaces_.find(id);
      return it == surfaces_.end() ? 0u : it->second.desc.caps;
    });
  }

  Result surfaceSetClipper(SurfaceId) override { return kOk; }
  // GL objects are not lost as video memory surfaces can be, so a surface counts as lost only when
  // its id is no longer in the map.
  bool surfaceIsLost(SurfaceId id) override {
    return gl_.run([&] { return surfaces_.find(id) == surfaces_.end(); });
  }

  // Copies the colour of one render target to another. Both rectangles are ignored: the source's
  // full size goes to the same coordinates in the destination, unscaled. A surface without a
  // framebuffer on either side gives kFailed.
  Result surfaceBlt(SurfaceId dest, const Rect*, SurfaceId source, const Rect*) override {
    return gl_.run([&]() -> Result {
      auto d = surfaces_.find(dest);
      auto s = surfaces_.find(source);
      if (d == surfaces_.end() || s == surfaces_.end() || !d->second.framebuffer || !s->second.framebuffer)
        return kFailed;
      const auto w = static_cast<GLint>(s->second.desc.width), h = static_cast<GLint>(s->second.desc.height);
      gl().glBindFramebuffer(GL_READ_FRAMEBUFFER, s->second.framebuffer);
      gl().glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->second.framebuffer);
      gl().glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      // GL_FRAMEBUFFER sets the read and the draw binding together, undoing both binds above.
      gl().glBindFramebuffer(GL_FRAMEBUFFER, current_);
      return kOk;
    });
  }

  // Gives a 32-bit memory surface of the surface's size. For a render target the present frame is
  // copied in first, and a copy is kept for surfaceReleaseDC to compare with.
  plat::HDC surfaceGetDC(SurfaceId id) override {
    return gl_.run([&]() -> plat::HDC {
      auto it = surfaces_.find(id);
      if (it == surfaces_.end()) return nullptr;
      GlSurface& s = it->second;
      const auto w = static_cast<int>(s.desc.width), h = static_cast<int>(s.desc.height);
      if (!s.dc) s.dc = plat::createSurfaceDC(w, h, 32, plat::DT_RASDISPLAY);
      plat::SurfaceView view{};
      if (!s.dc || !plat::getSurfaceView(s.dc, &view)) return nullptr;
      if (s.framebuffer) {
        // GL keeps the bottom row first; the surface the top row first.
        gl().glFinish();
        gl().glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
        std::vector<uint8_t> rows(static_cast<std::size_t>(w) * h * 4);
        gl().glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        gl().glBindFramebuffer(GL_FRAMEBUFFER, current_);
        // With h = 4, row 0 of the view comes from GL row 3 and row 3 from GL row 0. The view's
        // stride is its own and may differ from w x 4, so rows are copied one at a time.
        for (int y = 0; y < h; ++y)
          std::memcpy(view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride,
                      rows.data() + static_cast<std::size_t>(h - 1 - y) * w * 4,
                      static_cast<std::size_t>(w) * 4);
        // Kept in GL's row order, the order in which surfaceReleaseDC rebuilds its rows, so the
        // two can be compared byte for byte.
        s.readBack = std::move(rows);
      }
      return s.dc;
    });
  }

  void surfaceReleaseDC(SurfaceId id, plat::HDC) override {
    gl_.run([&] {
      auto it = surfaces_.find(id);
      // The device context passed in is ignored: the surface's own is used, and nothing happens if
      // surfaceGetDC never made one.
      if (it == surfaces_.end() || !it->second.dc) return;
      GlSurface& s = it->second;
      plat::SurfaceView view{};
      if (!plat::getSurfaceView(s.dc, &view)) return;
      const auto w = static_cast<int>(s.desc.width), h = static_cast<int>(s.desc.height);
      std::vector<uint8_t> rows(static_cast<std::size_t>(w) * h * 4);
      for (int y = 0; y < h; ++y)
        std::memcpy(rows.data() + static_cast<std::size_t>(h - 1 - y) * w * 4,
                    view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride,
                    static_cast<std::size_t>(w) * 4);
      // The comparison covers the whole image: if equal, nothing is uploaded; if one byte differs,
      // the full image is. Writing to the colour texture changes the target itself, because that
      // texture is the framebuffer's attachment.
      if (s.framebuffer) {
        // Only what was drawn into the surface goes back to the target.
        if (rows == s.readBack) return;
        gl().glBindTexture(GL_TEXTURE_2D, s.texture);
        gl().glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
      } else if (s.texture) {
        // A texture drawn through its device context: into its format.
        convertInto(s, rows);
        upload(s);
      }
    });
  }

  // Gives direct access to a texture's texels in its own format. Changes reach GL when
  // surfaceUnlock uploads them. Surfaces of the other kinds have no staging memory and give
  // kFailed. The pointer holds until the surface is released, since staging is not resized after
  // creation.
  Result surfaceLock(SurfaceId id, LockedSurface* locked) override {
    return gl_.run([&]() -> Result {
      auto it = surfaces_.find(id);
      if (it == surfaces_.end() || it->second.staging.empty()) return kFailed;
      GlSurface& s = it->second;
      *locked = {s.staging.data(), s.pitch, s.desc.width, s.desc.height, s.desc.format};
      return kOk;
    });
  }

  void surfaceUnlock(SurfaceId id) override {
    gl_.run([&] {
      auto it = surfaces_.find(id);
      if (it != surfaces_.end()) upload(it->second);
    });
  }

  // Offers depth formats from the deepest down until accept returns false. The result is kOk even
  // if none was taken.
  Result enumZBufferFormats(int type, const std::function<bool(const PixelFormat&)>& accept) override {
    if (!typePresent(type)) return kFailed;
    for (uint32_t bits : {24u, 16u}) {
      PixelFormat f;
      f.flags = kFormatZBuffer;
      f.bitCount = bits;
      // The depth bits are reported in redMask: 24 bits give 0xFFFFFF, 16 give 0xFFFF.
      f.redMask = (1u << bits) - 1u;
      if (!accept(f)) break;
    }
    return kOk;
  }

  // Makes the target current and resets the recorded state, so settings from an earlier device do
  // not carry over. The GL context and the surfaces are the same ones as before.
  Result createDevice(int type, SurfaceId target) override {
    if (!typePresent(type)) return kFailed;
    return gl_.run([&]() -> Result {
      auto it = surfaces_.find(target);
      if (it == surfaces_.end() || !it->second.framebuffer || !it->second.depth) return kFailed;
      current_ = it->second.framebuffer;
      gl().glBindFramebuffer(GL_FRAMEBUFFER, current_);
      if (gl().glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return kFailed;
      targetWidth_ = static_cast<GLsizei>(it->second.desc.width);
      targetHeight_ = static_cast<GLsizei>(it->second.desc.height);
      device_ = true;
      // States not named below start at 0, which leaves blending, the alpha test, fog and the
      // specular sum off.
      std::fill(std::begin(render_), std::end(render_), 0u);
      for (auto& stage : stages_) std::fill(std::begin(stage), std::end(stage), 0u);
      std::fill(std::begin(bound_), std::end(bound_), SurfaceId{0});
      // A new device's own defaults.
      render_[static_cast<uint32_t>(RS::zEnable)] = kZbTrue;
      render_[static_cast<uint32_t>(RS::zWriteEnable)] = 1;
      render_[static_cast<uint32_t>(RS::zFunc)] = kCmpLessEqual;
      render_[static_cast<uint32_t>(RS::srcBlend)] = kBlendOne;
      render_[static_cast<uint32_t>(RS::destBlend)] = kBlendZero;
      render_[static_cast<uint32_t>(RS::textureFactor)] = 0xFFFFFFFFu;
      stages_[0][static_cast<uint32_t>(TSS::colorOp)] = kOpModulate;
      stages_[0][static_cast<uint32_t>(TSS::alphaOp)] = kOpSelectArg1;
      // Later stages start disabled, so a caller that sets up stage 0 alone gets single texturing.
      for (uint32_t i = 1; i < kStageCount; ++i) {
        stages_[i][static_cast<uint32_t>(TSS::colorOp)] = kOpDisable;
        stages_[i][static_cast<uint32_t>(TSS::alphaOp)] = kOpDisable;
      }
      gl().glViewport(0, 0, targetWidth_, targetHeight_);
      return kOk;
    });
  }

  // Only the device state ends here: the context, surfaces and vertices remain, and createDevice
  // can be called again. With device_ false, state changes, clears and draws return kFailed.
  void releaseDevice() override {
    gl_.run([this] {
      device_ = false;
      current_ = 0;
      gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
    });
  }

  Result createVertexBuffer(uint32_t, uint32_t fvf, uint32_t count) override {
    // DeviceVertex is the one layout draw can read, so any other combination of vertex flags is
    // refused.
    if (!device_ || fvf != (kFvfXyzRhw | kFvfDiffuse | kFvfSpecular | kFvfTex2)) return kFailed;
    // There is one vertex buffer, in ordinary memory. A second call replaces it with zeroed
    // vertices, and a count of 0 leaves it empty, so that vertexBufferLock fails.
    vertices_.assign(count, DeviceVertex{});
    return kOk;
  }
  void releaseVertexBuffer() override { vertices_.clear(); }

  Result enumTextureFormats(const std::function<bool(const PixelFormat&)>& accept) override {
    if (!device_) return kFailed;
    for (const PixelFormat& f : textureFormats())
      if (!accept(f)) break;
    return kOk;
  }

  void getDeviceCaps(DeviceDesc* desc) override { *desc = desc_; }

  // Only records the value; applyState passes it to GL at the next draw. So getRenderState returns
  // exactly what was set, even a value that the translation treats as a default.
  Result setRenderState(RS state, uint32_t value) override {
    if (!device_ || static_cast<uint32_t>(state) >= kRenderStateCount) return kFailed;
    render_[static_cast<uint32_t>(state)] = value;
    return kOk;
  }
  Result getRenderState(RS state, uint32_t* value) override {
    if (!device_ || static_cast<uint32_t>(state) >= kRenderStateCount) return kFailed;
    *value = render_[static_cast<uint32_t>(state)];
    return kOk;
  }
  Result setTextureStageState(uint32_t stage, TSS state, uint32_t value) override {
    if (!device_ || stage >= kStageCount) return kFailed;
    stages_[stage][static_cast<uint32_t>(state)] = value;
    return kOk;
  }
  Result getTextureStageState(uint32_t stage, TSS state, uint32_t* value) override {
    if (!device_ || stage >= kStageCount) return kFailed;
    *value = stages_[stage][static_cast<uint32_t>(state)];
    return kOk;
  }
  Result setTexture(uint32_t stage, SurfaceId texture) override {
    if (!device_ || stage >= kStageCount) return kFailed;
    if (texture) {
      // The map is touched on the GL thread, so the lookup goes there. An unknown id leaves the
      // stage's earlier texture bound; id 0 skips the lookup and clears the stage.
      const bool known = gl_.run([&] { return surfaces_.count(texture) != 0; });
      if (!known) return kSurfaceLost;
    }
    bound_[stage] = texture;
    return kOk;
  }

  // Counts the enabled stages up to the first disabled one and reports one pass if the units
  // suffice, otherwise 0. With units_ = 1, stages 0 and 1 enabled give used = 2 and 0 passes. The
  // result is kOk in both cases, so the caller must look at passes.
  Result validateDevice(uint32_t* passes) override {
    *passes = 0;
    if (!device_) return kFailed;
    // Each enabled stage needs a texture unit; every operation has a
    // combiner form.
    uint32_t used = 0;
    while (used < kStageCount && stages_[used][static_cast<uint32_t>(TSS::colorOp)] != kOpDisable) ++used;
    *passes = used <= units_ ? 1u : 0u;
    return kOk;
  }

  // Vertices arrive lit and in screen coordinates, so viewport, transforms and lights have nothing
  // to act on; these calls are accepted and ignored while a device exists.
  Result setViewport(const Viewport&) override { return device_ ? kOk : kFailed; }
  Result setTransform(TransformState, const Matrix4&) override { return device_ ? kOk : kFailed; }
  Result setLight(uint32_t, const DeviceLight&) override { return device_ ? kOk : kFailed; }
  Result lightEnable(uint32_t, bool) override { return device_ ? kOk : kFailed; }

  // Binds the target and loads the matrices. Must come before the scene's draws, which set
  // neither.
  Result beginScene() override {
    if (!device_) return kFailed;
    return gl_.run([this] {
      gl().glBindFramebuffer(GL_FRAMEBUFFER, current_);
      gl().glViewport(0, 0, targetWidth_, targetHeight_);
      gl().glMatrixMode(GL_PROJECTION);
      // glOrtho multiplies into the current matrix, so the last scene's must be cleared first.
      // With near 0 and far -1, z maps to 2z - 1: z = 0 gives -1, which is depth 0, and z = 1
      // gives depth 1. Bottom and top are swapped so that y = 0 is the upper edge.
      gl().glLoadIdentity();
      // Pixels from the top left, depth 0 to 1, onto the target.
      gl().glOrtho(0.0, targetWidth_, targetHeight_, 0.0, 0.0, -1.0);
      gl().glMatrixMode(GL_MODELVIEW);
      gl().glLoadIdentity();
      return kOk;
    });
  }
  Result endScene() override {
    if (!device_) return kFailed;
    // Sends the commands off without waiting for them; surfaceGetDC does the waiting when the
    // pixels are wanted.
    gl_.run([] { gl().glFlush(); });
    return kOk;
  }

  Result clear(uint32_t flags, uint32_t color, float z) override {
    if (!device_) return kFailed;
    gl_.run([&] {
      GLbitfield mask = 0;
      if (flags & kClearTarget) {
        // The colour is packed as 0xAARRGGBB: 0xFF800000 gives red 128 / 255, about 0.5, green and
        // blue 0 and alpha 1.
        gl().glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                          static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                          static_cast<float>(color & 0xFF) / 255.0f,
                          static_cast<float>(color >> 24) / 255.0f);
        gl().glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
      }
      if (flags & kClearZBuffer) {
        gl().glClearDepth(z);
        // glClear obeys the depth mask, so after a draw with zWriteEnable off the depth buffer
        // would keep its old values. The next applyState sets the mask from the recorded state
        // again.
        gl().glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
      }
      gl().glClear(mask);
    });
    return kOk;
  }

  // The flags are ignored and the start of the whole buffer is returned. The draw reads the same
  // memory, so unlocking has nothing to do.
  Result vertexBufferLock(uint32_t, DeviceVertex** out) override {
    if (vertices_.empty()) return kFailed;
    *out = vertices_.data();
    return kOk;
  }
  void vertexBufferUnlock() override {}

  Result drawPrimitiveVB(uint32_t start, uint32_t count) override {
    // Only whole triangles inside the buffer are drawn: a count of 6 gives two, a count of 7 is
    // refused.
    if (!device_ || start + count > vertices_.size() || count % 3 != 0) return kFailed;
    gl_.run([&] { draw(start, count); });
    return kOk;
  }

  int screenBitDepth() override { return plat::getScreenDepth(); }
  bool shiftHeld() override { return false; }

 private:
  // Before queryDirect3D has made a context no type is present. After it, hardware offers types 0
  // and 1, and a software rasteriser only DeviceType::rgb.
  bool typePresent(int type) const {
    if (type < 0 || type >= kDeviceTypeCount || context_ == EGL_NO_CONTEXT) return false;
    return hardware_ ? type <= 1 : type == static_cast<int>(DeviceType::rgb);
  }

  static const std::vector<PixelFormat>& textureFormats() {
    // Built once and offered in this order by enumTextureFormats. upload recognises the 16-bit
    // formats by these exact masks, so a new one needs its own branch there.
    static const std::vector<PixelFormat> kFormats = [] {
      const auto rgb = [](uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        PixelFormat f;
        f.flags = kFormatRgb | (a ? kFormatAlphaPixels : 0u);
        f.bitCount = bits;
        f.redMask = r;
        f.greenMask = g;
        f.blueMask = b;
        f.alphaMask = a;
        return f;
      };
      // The 32-bit format without alpha first: an opaque image (no partial
      // alpha) takes it, so its texels draw whole whatever their alpha byte.
      return std::vector<PixelFormat>{
          rgb(32, 0xFF0000, 0xFF00, 0xFF, 0), rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
          rgb(16, 0xF800, 0x7E0, 0x1F, 0),    rgb(16, 0x7C00, 0x3E0, 0x1F, 0x8000),
          rgb(16, 0xF00, 0xF0, 0xF, 0xF000),
      };
    }();
    return kFormats;
  }

  // Picks the kind from the capability bits in the order tested, so a surface with several of them
  // takes the first match. A primary surface gets an entry but no GL objects. On failure *out
  // stays 0.
  Result makeSurface(const SurfaceDesc& desc, SurfaceId* out) {
    *out = 0;
    if (context_ == EGL_NO_CONTEXT) return kFailed;
    GlSurface s;
    s.desc = desc;
    const auto w = static_cast<GLsizei>(desc.width), h = static_cast<GLsizei>(desc.height);
    if (desc.caps & kCaps3DDevice) {
      if (w <= 0 || h <= 0) return kFailed;
      gl().glGenTextures(1, &s.texture);
      gl().glBindTexture(GL_TEXTURE_2D, s.texture);
      // Storage without contents: the pixels are undefined until the first clear or draw.
      gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      gl().glGenFramebuffers(1, &s.framebuffer);
      gl().glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
      gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.texture, 0);
      gl().glBindFramebuffer(GL_FRAMEBUFFER, current_);
      // The target has one fixed layout, so whatever format the caller asked for is replaced in
      // the stored description.
      s.desc.format.flags = kFormatRgb;
      s.desc.format.bitCount = 32;
      s.desc.format.redMask = 0xFF0000;
      s.desc.format.greenMask = 0xFF00;
      s.desc.format.blueMask = 0xFF;
    } else if (desc.caps & kCapsZBuffer) {
      if (w <= 0 || h <= 0) return kFailed;
      gl().glGenRenderbuffers(1, &s.renderbuffer);
      gl().glBindRenderbuffer(GL_RENDERBUFFER, s.renderbuffer);
      gl().glRenderbufferStorage(
          GL_RENDERBUFFER, desc.format.bitCount >= 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, w, h);
    } else if (desc.caps & kCapsTexture) {
      const uint32_t bits = desc.format.bitCount;
      if (w <= 0 || h <= 0 || (bits != 16 && bits != 32) ||
          static_cast<uint32_t>(std::max(w, h)) > desc_.maxTextureWidth)
        return kFailed;
      gl().glGenTextures(1, &s.texture);
      // For example, 5 texels of 16 bits make a pitch of 10 bytes, unpadded, as the unpack
      // alignment of 1 expects.
      s.pitch = static_cast<int32_t>(desc.width * (bits / 8));
      s.staging.assign(static_cast<std::size_t>(s.pitch) * desc.height, 0);
      s.mipmapped = (desc.caps & kCapsMipmap) != 0;
      // Uploading the zeroed staging memory gives the texture its storage at once, so a size or
      // format GL rejects shows in the error check below.
      upload(s);
    } else if (!(desc.caps & kCapsPrimarySurface)) {
      return kFailed;
    }
    // GL keeps an error flagged until it is asked for, so one query covers the calls of the branch
    // taken. The local surface must be destroyed by hand, as its GL names would otherwise leak.
    if (gl().glGetError() != GL_NO_ERROR) {
      destroy(s);
      return kFailed;
    }
    *out = next_++;
    surfaces_.emplace(*out, std::move(s));
    return kOk;
  }

  // Frees whatever the surface holds and resets it, so a second call does nothing. Must run on the
  // GL thread with the context current.
  void destroy(GlSurface& s) {
    if (s.framebuffer) gl().glDeleteFramebuffers(1, &s.framebuffer);
    if (s.texture) gl().glDeleteTextures(1, &s.texture);
    if (s.renderbuffer) gl().glDeleteRenderbuffers(1, &s.renderbuffer);
    if (s.dc) plat::DeleteDC(s.dc);
    s = {};
  }

  // Texels of 0xAARRGGBB rows (GL's order) into the surface's format.
  static void convertInto(GlSurface& s, const std::vector<uint8_t>& bgra) {
    const PixelFormat& f = s.desc.format;
    const uint32_t masks[4] = {f.redMask, f.greenMask, f.blueMask, f.alphaMask};
    for (uint32_t y = 0; y < s.desc.height; ++y) {
      for (uint32_t x = 0; x < s.desc.width; ++x) {
        // Read as a little-endian word, the bytes B, G, R, A become 0xAARRGGBB, from which the
        // channels are then taken in the order of masks.
        uint32_t p = 0;
        std::memcpy(&p, &bgra[(static_cast<std::size_t>(y) * s.desc.width + x) * 4], 4);
        const uint32_t channels[4] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, p >> 24};
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
          // A format without this channel has a zero mask, for which the trailing-zero count below
          // is undefined.
          if (!masks[c]) continue;
          // The mask's bit count says how many high bits of the channel survive, and its lowest
          // set bit where they go. Red 0xFF with mask 0xF800 has width 5: 0xFF >> 3 is 31, and 31
          // << 11 is 0xF800. A one-bit alpha is set from 0x80 upwards and clear below.
          const auto width = static_cast<uint32_t>(__builtin_popcount(masks[c]));
          out |= (channels[c] >> (8 - std::min(width, 8u))) << __builtin_ctz(masks[c]);
        }
        uint8_t* to = s.staging.data() + static_cast<std::ptrdiff_t>(y) * s.pitch + x * (f.bitCount / 8);
        std::memcpy(to, &out, f.bitCount / 8);
      }
    }
  }

  // Sends the whole staging image to GL, choosing the transfer type that matches its masks so that
  // GL unpacks the texels itself. It changes the active unit's texture binding; applyState binds
  // the enabled units afresh before a draw.
  void upload(GlSurface& s) {
    if (!s.texture || s.staging.empty()) return;
    const PixelFormat& f = s.desc.format;
    const auto w = static_cast<GLsizei>(s.desc.width), h = static_cast<GLsizei>(s.desc.height);
    GLint internal = GL_RGBA8;
    GLenum format = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8_REV;
    std::vector<uint8_t> opaque;
    const void* texels = s.staging.data();
    if (f.bitCount == 16) {
      format = f.alphaMask ? GL_BGRA : GL_RGB;
      // The green mask marks 5-6-5 and the alpha mask 1-5-5-5; what is left is taken as 4-4-4-4.
      if (f.greenMask == 0x7E0) {
        internal = GL_RGB5;
        type = GL_UNSIGNED_SHORT_5_6_5;
      } else if (f.alphaMask == 0x8000) {
        internal = GL_RGB5_A1;
        type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
      } else {
        internal = GL_RGBA4;
        type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
      }
    } else if (!f.alphaMask) {
      // Without an alpha channel the top byte is not alpha: opaque texels.
      internal = GL_RGB8;
      // The alpha bytes are filled in on a copy, so a later lock still shows the texels as the
      // caller wrote them. In little-endian order the top byte of each texel is at offset 3, 7, 11
      // and so on.
      opaque = s.staging;
      for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 0xFF;
      texels = opaque.data();
    }
    gl().glBindTexture(GL_TEXTURE_2D, s.texture);
    gl().glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, texels);
    // The smaller levels are made from level 0, so they have to be rebuilt after each upload.
    if (s.mipmapped) gl().glGenerateMipmap(GL_TEXTURE_2D);
  }

  // Gives the combiner mode for a stage operation and the factor its result is multiplied by. Both
  // select operations are a plain replace, with combiner choosing the argument. Operations not
  // listed are treated as modulate.
  static GLenum combineOp(uint32_t op, GLfloat* scale) {
    *scale = 1.0f;
    switch (op) {
      case kOpSelectArg1:
      case kOpSelectArg2:
        return GL_REPLACE;
      case kOpModulate2x:
        *scale = 2.0f;
        return GL_MODULATE;
      case kOpAdd:
        return GL_ADD;
      case kOpModulateAlphaAddColor:
        return GL_MODULATE_ADD_ATI;
      default:
        return GL_MODULATE;
    }
  }

  // An argument that is none of the three named ones means the result of the stage before; stage 0
  // has none before it and takes the vertex colour.
  static GLenum source(uint32_t arg, uint32_t stage) {
    switch (arg) {
      case kArgDiffuse:
        return GL_PRIMARY_COLOR;
      case kArgTexture:
        return GL_TEXTURE;
      case kArgTFactor:
        return GL_CONSTANT;
      default:
        return stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
    }
  }

  // One stage's colour (rgb) or alpha combiner.
  static void combiner(bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t stage) {
    GLfloat scale = 1.0f;
    const GLenum mode = combineOp(op, &scale);
    gl().glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, static_cast<GLint>(mode));
    const GLenum operand = alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
    const GLenum src0 = alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB, src1 = alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB,
                 src2 = alpha ? GL_SRC2_ALPHA : GL_SRC2_RGB;
    const GLenum op0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB,
                 op1 = alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB,
                 op2 = alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB;
    // The ATI mode computes source 0 x source 2 + source 1, so arg1 is given twice, once by its
    // alpha and once by its colour. With arg1 colour 0.25 and alpha 0.5, and arg2 0.5, the result
    // is 0.5 x 0.5 + 0.25 = 0.5.
    if (op == kOpModulateAlphaAddColor && !alpha) {
      // arg1 + arg1's alpha x arg2, as a0 x a2 + a1.
      gl().glTexEnvi(GL_TEXTURE_ENV, src0, static_cast<GLint>(source(arg1, stage)));
      gl().glTexEnvi(GL_TEXTURE_ENV, op0, GL_SRC_ALPHA);
      gl().glTexEnvi(GL_TEXTURE_ENV, src1, static_cast<GLint>(source(arg1, stage)));
      gl().glTexEnvi(GL_TEXTURE_ENV, op1, GL_SRC_COLOR);
      gl().glTexEnvi(GL_TEXTURE_ENV, src2, static_cast<GLint>(source(arg2, stage)));
      gl().glTexEnvi(GL_TEXTURE_ENV, op2, GL_SRC_COLOR);
    } else {
      // A replace reads only source 0, so selecting the second argument means putting it there.
      const uint32_t first = op == kOpSelectArg2 ? arg2 : arg1;
      gl().glTexEnvi(GL_TEXTURE_ENV, src0, static_cast<GLint>(source(first, stage)));
      gl().glTexEnvi(GL_TEXTURE_ENV, op0, static_cast<GLint>(operand));
      gl().glTexEnvi(GL_TEXTURE_ENV, src1, static_cast<GLint>(source(arg2, stage)));
      gl().glTexEnvi(GL_TEXTURE_ENV, op1, static_cast<GLint>(operand));
    }
    // Written even when it is 1, because the unit keeps its scale: a stage that last ran
    // modulate2x would go on doubling.
    gl().glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
  }

  // Mipmap filters are given only for textures that have mip levels. GL treats a texture with
  // missing levels as incomplete and does not apply it under such a filter.
  GLint minFilter(uint32_t min, uint32_t mip, bool mipmapped) const {
    const bool linear = min == kFilterLinearValue;
    if (!mipmapped || mip == kFilterNone || mip == 0) return linear ? GL_LINEAR : GL_NEAREST;
    if (mip == kFilterLinearValue) return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  }

  // Translates the whole recorded state to GL before each draw, whatever the last draw left
  // behind. Each feature is switched both on and off here, since GL keeps its state between draws.
  void applyState() {
    const auto rs = [this](RS s) { return render_[static_cast<uint32_t>(s)]; };
    if (rs(RS::alphaBlendEnable)) {
      gl().glEnable(GL_BLEND);
      gl().glBlendFunc(blendFactor(rs(RS::srcBlend)), blendFactor(rs(RS::destBlend)));
    } else {
      gl().glDisable(GL_BLEND);
    }
    if (rs(RS::alphaTestEnable)) {
      gl().glEnable(GL_ALPHA_TEST);
      // The reference is recorded as 0 to 255 and GL wants 0 to 1: 128 becomes about 0.502.
      gl().glAlphaFunc(compare(rs(RS::alphaFunc)), static_cast<float>(rs(RS::alphaRef)) / 255.0f);
    } else {
      gl().glDisable(GL_ALPHA_TEST);
    }
    // Any value other than kZbFalse turns the test on. With the test off GL writes no depth
    // either, whatever the mask below says.
    if (rs(RS::zEnable) != kZbFalse) {
      gl().glEnable(GL_DEPTH_TEST);
      gl().glDepthFunc(compare(rs(RS::zFunc)));
    } else {
      gl().glDisable(GL_DEPTH_TEST);
    }
    gl().glDepthMask(rs(RS::zWriteEnable) ? GL_TRUE : GL_FALSE);
    gl().glShadeModel(GL_SMOOTH);
    gl().glDisable(GL_LIGHTING);
    // Triangles are drawn whichever way round their vertices run.
    gl().glDisable(GL_CULL_FACE);
    if (rs(RS::specularEnable)) {
      // Adds the vertex's specular colour after the texture stages.
      gl().glEnable(GL_COLOR_SUM);
    } else {
      gl().glDisable(GL_COLOR_SUM);
    }
    if (rs(RS::fogEnable)) {
      const uint32_t c = rs(RS::fogColor);
      const GLfloat color[4] = {static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                                static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                                static_cast<float>(c & 0xFF) / 255.0f, 1.0f};
      gl().glEnable(GL_FOG);
      gl().glFogi(GL_FOG_MODE, GL_LINEAR);
      // Fog comes from the per-vertex coordinate that draw computes, not from depth. With start 0
      // and end 1 the unfogged share is 1 - coordinate: 0 keeps the pixel's colour and 1 gives
      // pure fog colour.
      gl().glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
      gl().glFogf(GL_FOG_START, 0.0f);
      gl().glFogf(GL_FOG_END, 1.0f);
      gl().glFogfv(GL_FOG_COLOR, color);
    } else {
      gl().glDisable(GL_FOG);
    }
    const uint32_t factor = rs(RS::textureFactor);
    const GLfloat constant[4] = {
        static_cast<float>((factor >> 16) & 0xFF) / 255.0f, static_cast<float>((factor >> 8) & 0xFF) / 255.0f,
        static_cast<float>(factor & 0xFF) / 255.0f, static_cast<float>(factor >> 24) / 255.0f};
    bool enabled = true;
    for (uint32_t stage = 0; stage < units_; ++stage) {
      const uint32_t* st = stages_[stage];
      gl().glActiveTexture(GL_TEXTURE0 + stage);
      // Once a stage is disabled, the later ones count as disabled too, whatever their own
      // operation says. The loop still visits them, to turn off units that an earlier draw had
      // enabled.
      enabled = enabled && st[static_cast<uint32_t>(TSS::colorOp)] != kOpDisable;
      if (!enabled) {
        gl().glDisable(GL_TEXTURE_2D);
        continue;
      }
      gl().glEnable(GL_TEXTURE_2D);
      const auto it = surfaces_.find(bound_[stage]);
      // A stage with no texture, or whose surface has no GL texture, uses the white texel and
      // leaves its filters alone.
      const bool textured = it != surfaces_.end() && it->second.texture;
      gl().glBindTexture(GL_TEXTURE_2D, textured ? it->second.texture : white_);
      if (textured) {
        const bool mipmapped = it->second.mipmapped;
        // Filters and wrapping belong to the texture object in GL but to the stage here, so they
        // are written again at each draw.
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                             minFilter(st[static_cast<uint32_t>(TSS::minFilter)],
                                       st[static_cast<uint32_t>(TSS::mipFilter)], mipmapped));
        gl().glTexParameteri(
            GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
            st[static_cast<uint32_t>(TSS::magFilter)] == kFilterLinearValue ? GL_LINEAR : GL_NEAREST);
        const GLint wrap =
            st[static_cast<uint32_t>(TSS::address)] == kAddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
      }
      gl().glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      gl().glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
      combiner(false, st[static_cast<uint32_t>(TSS::colorOp)], st[static_cast<uint32_t>(TSS::colorArg1)],
               st[static_cast<uint32_t>(TSS::colorArg2)], stage);
      uint32_t alphaOp = st[static_cast<uint32_t>(TSS::alphaOp)];
      if (alphaOp == kOpDisable) alphaOp = kOpSelectArg2;  // the alpha passes on
      combiner(true, alphaOp, st[static_cast<uint32_t>(TSS::alphaArg1)],
               st[static_cast<uint32_t>(TSS::alphaArg2)], stage);
    }
  }

  // Splits the recorded vertices into the arrays GL reads and draws them as separate triangles.
  // The caller has checked the range.
  void draw(uint32_t start, uint32_t count) {
    applyState();
    // Arrays are sized before their addresses are handed to GL below, as resizing may move them.
    positions_.resize(static_cast<std::size_t>(count) * 4);
    fog_.resize(count);
    for (uint32_t stage = 0; stage < units_; ++stage)
      texCoords_[stage].resize(static_cast<std::size_t>(count) * 4);
    for (uint32_t i = 0; i < count; ++i) {
      const DeviceVertex& v = vertices_[start + i];
      // Colours and fog run straight across the screen, as the geometry
      // pipeline's triangles are meant to be filled; only the texture
      // coordinates are perspective-correct: (u, v, 0, 1) x rhw, which GL
      // divides back at each pixel.
      float* p = &positions_[static_cast<std::size_t>(i) * 4];
      p[0] = v.x;
      p[1] = v.y;
      p[2] = v.z;
      p[3] = 1.0f;
      // The specular colour's alpha byte holds the unfogged share: 255 gives coordinate 0 and no
      // fog, 0 gives 1 and full fog, 64 gives about 0.749.
      fog_[i] = 1.0f - static_cast<float>(v.specular >> 24) / 255.0f;
      // A vertex without a positive rhw gets 1, which leaves its texture coordinates as they are.
      // Otherwise u = 0.5 at rhw = 0.25 is sent as 0.125 with q = 0.25, and the division returns
      // 0.5 at the vertex.
      const float q = v.rhw > 0.0f ? v.rhw : 1.0f;
      for (uint32_t stage = 0; stage < units_; ++stage) {
        // Index 1 takes the vertex's second coordinate pair; any other value takes the first.
        const bool second = stages_[stage][static_cast<uint32_t>(TSS::texCoordIndex)] == 1;
        float* t = &texCoords_[stage][static_cast<std::size_t>(i) * 4];
        t[0] = (second ? v.u1 : v.u0) * q;
        t[1] = (second ? v.v1 : v.v0) * q;
        t[2] = 0.0f;
        t[3] = q;
      }
    }
    const DeviceVertex* base = &vertices_[start];
    gl().glEnableClientState(GL_VERTEX_ARRAY);
    gl().glVertexPointer(4, GL_FLOAT, 0, positions_.data());
    gl().glEnableClientState(GL_COLOR_ARRAY);
    // Both colours are read straight from the vertex buffer, stepping a whole DeviceVertex at a
    // time; GL_BGRA matches their 0xAARRGGBB packing. The base already includes start, which is
    // why the draw call begins at 0, in step with the other arrays.
    gl().glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(DeviceVertex), &base->diffuse);
    gl().glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
    gl().glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(DeviceVertex), &base->specular);
    gl().glEnableClientState(GL_FOG_COORD_ARRAY);
    gl().glFogCoordPointer(GL_FLOAT, 0, fog_.data());
    for (uint32_t stage = 0; stage < units_; ++stage) {
      // The client-side unit selector is separate from glActiveTexture and decides which unit the
      // coordinate array belongs to.
      gl().glClientActiveTexture(GL_TEXTURE0 + stage);
      gl().glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      gl().glTexCoordPointer(4, GL_FLOAT, 0, texCoords_[stage].data());
    }
    // GL has read the client arrays by the time this returns, so the next draw may refill them.
    gl().glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
  }

  // Declared first and so destroyed last: the thread outlives the other members.
  GlThread gl_;
  PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay_ = nullptr;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface pbuffer_ = EGL_NO_SURFACE;
  std::string renderer_;
  bool hardware_ = false;
  uint32_t units_ = 1;
  DeviceDesc desc_;
  GLuint white_ = 0;
  std::map<SurfaceId, GlSurface> surfaces_;
  // Ids count up from 1 and are not handed out again after a release; 0 stays free to mean no
  // surface.
  SurfaceId next_ = 1;
  bool device_ = false;
  // The framebuffer of the device's target, or 0 without a device.
  GLuint current_ = 0;
  GLsizei targetWidth_ = 0, targetHeight_ = 0;
  // State as the caller set it, indexed by the enumeration's value.
  uint32_t render_[kRenderStateCount] = {};
  uint32_t stages_[kStageCount][kStageStateCount] = {};
  SurfaceId bound_[kStageCount] = {};
  std::vector<DeviceVertex> vertices_;
  // Scratch arrays for draw, kept between calls so that their memory is reused.
  std::vector<float> positions_;
  std::vector<float> fog_;
  std::array<std::vector<float>, kStageCount> texCoords_;
};

}  // namespace

// Constructing the device only starts its thread; EGL is first used when the caller runs the setup
// methods.
std::unique_ptr<DevicePlatform> makeGlDevice() { return std::make_unique<GlDevice>(); }

// Goes through the setup steps on a temporary device, in the order they depend on, and tears it
// down on return. A software rasteriser also counts as available. The string pointer may be null.
bool glDeviceAvailable(std::string* rendererOrReason) {
  GlDevice device;
  if (!device.loadLibrary() || !device.createDisplay()) {
    if (rendererOrReason) *rendererOrReason = "no EGL display";
    return false;
  }
  if (!device.setCooperativeLevel() || !device.queryDirect3D()) {
    if (rendererOrReason) *rendererOrReason = "no OpenGL context";
    return false;
  }
  DeviceIdentifier id;
  device.getDeviceIdentifier(&id);
  if (rendererOrReason) *rendererOrReason = id.description;
  return true;
}

}  // namespace kwm::device
