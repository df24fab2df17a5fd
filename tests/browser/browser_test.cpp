// The stand-in hosting the recording test module.
#include "browser/browser.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "../../browser/src/internal/sources.h"
#include "../support/local_http_server.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "test_module.h"

namespace fs = std::filesystem;
using namespace kwm::browser;

namespace {

// An opaque token for the module's requests. The tests only compare its value when it comes back
// in a notify or a stream, and nothing here dereferences it, so it need not point at anything.
void* const kNotify = reinterpret_cast<void*>(0x5eed);

// Shares one TestModuleState between test and module: a test sets the knobs in state_ that steer
// the module, drives the browser through start() and npn(), then reads back the calls the module
// recorded. A knob has to be set before the step it steers, so those that act in NPP_New come
// before createEmbed().
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Held open by the test as well, so the module's state outlives the
    // browser's dlclose and the test can read it.
    handle_ = dlopen(KWM_TEST_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    auto stateOf = reinterpret_cast<TestModuleState* (*)()>(dlsym(handle_, "kwm_test_module_state"));
    ASSERT_NE(stateOf, nullptr);
    state_ = stateOf();
    *state_ = TestModuleState{};
    // mkdtemp overwrites the X characters in place, which is why the path is held in a mutable
    // string and not passed as a temporary constant.
    std::string pattern = (fs::temp_directory_path() / "kwm-browser-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Symlinks in the temporary directory's own path are resolved here, because tests compare
    // paths and file URLs built from dir_ with what the browser reports after opening the files.
    dir_ = fs::canonical(pattern);
  }

  // The browser goes first, since it still calls into the module and may have streams on files in
  // dir_. GoogleTest runs TearDown even after a failed assertion in SetUp, hence the check for a
  // handle that was never opened.
  void TearDown() override {
    browser_.reset();
    if (handle_) dlclose(handle_);
    fs::remove_all(dir_);
  }

  // Replaces an earlier browser, but the new Browser is constructed before the old one is
  // destroyed. A test that starts several in turn resets browser_ itself to keep them apart.
  // Options are fixed at this point. A failed load is only an EXPECT, because a function that
  // returns a reference cannot use ASSERT.
  Browser& start(BrowserOptions options = {}) {
    browser_ = std::make_unique<Browser>(options);
    EXPECT_TRUE(browser_->loadModule(KWM_TEST_MODULE_PATH)) << browser_->error();
    return *browser_;
  }

  void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // None of the tests writes page.html. The path serves as the base for relative URLs, as the
  // origin whose directory may be read, and as the key for saved data.
  std::string localPage() const { return (dir_ / "site" / "page.html").string(); }

  // The function table the browser handed to the module at initialisation, so a test can make the
  // calls a plug-in would. It can be used only after start(), and again only after another start()
  // once state_ has been reset.
  NPNetscapeFuncs& npn() { return *state_->browser; }

  // Asks for url as the module would and runs until the module hears the end.
  const TestModuleState::Notify& fetch(Embed& embed, const std::string& url) {
    // The count is taken before the request so that notifies left from earlier fetches do not
    // satisfy the wait. The returned reference is into the notifies list, so callers read it
    // before they fetch again.
    size_t before = state_->notifies.size();
    EXPECT_EQ(npn().geturlnotify(embed.npp(), url.c_str(), nullptr, kNotify), NPERR_NO_ERROR);
    EXPECT_TRUE(browser_->runUntil([&] { return state_->notifies.size() > before; }));
    return state_->notifies.back();
  }

  std::unique_ptr<Browser> browser_;
  TestModuleState* state_ = nullptr;
  void* handle_ = nullptr;
  fs::path dir_;
};

TEST_F(BrowserTest, LoadsInitialisesAndShutsDownTheModule) {
  BrowserOptions options;
  // NPAPI packs a version as major << 8 | minor. With major 0 and minor 8 the table's version is
  // 8, which the trace prints as 0.8.
  options.npapiMinor = 8;
  Browser& browser = start(options);
  EXPECT_EQ(state_->initialized, 1);
  EXPECT_EQ(state_->browser->version, 8);
  EXPECT_EQ(state_->browser->size, sizeof(NPNetscapeFuncs));
  EXPECT_EQ(browser.pluginFuncs().version, (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR);
  // Unloading explicitly lets the shutdown be counted while the Browser and its trace still exist.
  // The state stays readable afterwards because the fixture has its own handle on the module.
  browser.unloadModule();
  EXPECT_EQ(state_->shutdowns, 1);
  EXPECT_EQ(browser.trace().count("NP_GetEntryPoints() = 0"), 1u);
  EXPECT_EQ(browser.trace().count("NP_Initialize(browser version 0.8) = 0"), 1u);
  EXPECT_EQ(browser.trace().count("NP_Shutdown() = 0"), 1u);
}

TEST_F(BrowserTest, AModuleThatCannotBeLoadedIsReported) {
  // Built directly and not by start(), which expects the load to succeed. A page can still be
  // opened without a module, but creating an embed on it then yields null.
  Browser browser;
  EXPECT_FALSE(browser.loadModule((dir_ / "missing.so").string()));
  EXPECT_FALSE(browser.error().empty());
  EXPECT_FALSE(browser.moduleLoaded());
  EXPECT_EQ(browser.openPage("about:blank")->createEmbed({}), nullptr);
}

TEST_F(BrowserTest, NppNewGetsTheParametersInPageOrderAndCallsNestInTheTrace) {
  Browser& browser = start();
  EmbedSpec spec;
  // The two names differ only in case and carry different values. Both must reach the module, in
  // this order, with no folding or merging of duplicates.
  spec.params = {{"src", "w.kwm"}, {"Transparent", "true"}, {"transparent", "false"}};
  Embed* embed = browser.openPage("about:blank")->createEmbed(spec);
  ASSERT_NE(embed, nullptr);
  ASSERT_EQ(state_->news.size(), 1u);
  EXPECT_EQ(state_->news[0].mimeType, kKwmMimeType);
  EXPECT_EQ(state_->news[0].mode, NP_EMBED);
  EXPECT_EQ(state_->news[0].params, spec.params);
  EXPECT_EQ(state_->news[0].instance, embed->npp());

  std::vector<std::string> lines = browser.trace().lines();
  auto newLine = std::find_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.rfind("NPP_New(", 0) == 0; });
  ASSERT_NE(newLine, lines.end());
  EXPECT_NE(newLine->find("[src=\"w.kwm\", Transparent=\"true\", transparent=\"false\"]"), std::string::npos);
  // The module makes this call from inside NPP_New, so it stands on the line right after NPP_New's
  // and is indented by two spaces, one level of nesting.
  EXPECT_EQ(*(newLine + 1), "  NPN_SetValue(#1, NPPVpluginWindowBool, false) = 0");
}

TEST_F(BrowserTest, WindowlessOnlyWhenTheModuleAsksAndThePageAllows) {
  struct Case {
    bool askWindowless;
    bool pageAllows;
    bool windowless;
  };
  // Windowless needs both sides to agree. In the second case the page refuses the module's request
  // and in the third the module does not ask; both end up with a real child window and not with an
  // error.
  for (Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.askWindowless << c.pageAllows);
    *state_ = TestModuleState{};
    state_->askWindowless = c.askWindowless;
    Browser& browser = start();
    PageOptions options;
    options.allowWindowless = c.pageAllows;
    Page* page = browser.openPage("about:blank", options);
    Embed* embed = page->createEmbed({});
    ASSERT_NE(embed, nullptr);
    EXPECT_EQ(embed->windowless(), c.windowless);
    ASSERT_TRUE(embed->setWindow());
    ASSERT_EQ(state_->windows.size(), 1u);
    const NPWindow window = state_->windows[0];
    EXPECT_EQ(window.x, 8);
    EXPECT_EQ(window.width, 320u);
    if (c.windowless) {
      EXPECT_EQ(window.type, NPWindowTypeDrawable);
      // The same field means two things: for a windowless embed it is the page's drawing surface,
      // for a windowed one the handle of a child window whose parent is the page's window.
      EXPECT_EQ(window.window, page->surface());
    } else {
      EXPECT_EQ(window.type, NPWindowTypeWindow);
      auto child = static_cast<plat::HWND>(window.window);
      EXPECT_TRUE(plat::IsWindow(child));
      EXPECT_EQ(plat::GetParent(child), page->window());
    }
    // A move keeps the NPWindow the module was given and tells it the new size.
    ASSERT_TRUE(embed->moveTo(20, 30, 100, 50));
    ASSERT_EQ(state_->windows.size(), 2u);
    EXPECT_EQ(state_->windowPointers[1], state_->windowPointers[0]);
    EXPECT_EQ(state_->windows[1].x, 20);
    EXPECT_EQ(state_->windows[1].height, 50u);
    // The clip rectangle is in page coordinates like x and y, not relative to the embed: top 30
    // plus height 50 gives a bottom of 80.
    EXPECT_EQ(state_->windows[1].clipRect.bottom, 80);
    // NPNVnetscapeWindow answers the page's window in both modes.
    plat::HWND answered = nullptr;
    EXPECT_EQ(npn().getvalue(embed->npp(), NPNVnetscapeWindow, &answered), NPERR_NO_ERROR);
    EXPECT_EQ(answered, page->window());
    // Ends this browser before the next round clears the state. Otherwise the old one would be
    // torn down by the next start(), and its last calls would be recorded in the new case's state.
    browser_.reset();
  }
}

TEST_F(BrowserTest, SetValueIsRecordedAndTransparencyFollowsIt) {
  state_->askTransparent = true;
  Browser& browser = start();
  Embed* embed = browser.openPage("about:blank")->createEmbed({});
  EXPECT_TRUE(embed->transparent());
  // A boolean variable travels in the pointer argument itself, so a null pointer means false and
  // is not an error.
  EXPECT_EQ(npn().setvalue(embed->npp(), NPPVpluginTransparentBool, nullptr), NPERR_NO_ERROR);
  EXPECT_FALSE(embed->transparent());
  // The three entries are the module's window mode request, its transparency request, both made
  // during NPP_New, and the call just above. A call made after creation is told apart by duringNew
  // being false.
  ASSERT_EQ(embed->setValues().size(), 3u);
  EXPECT_TRUE(embed->setValues()[0].duringNew);
  EXPECT_EQ(embed->setValues()[1].variable, NPPVpluginTransparentBool);
  EXPECT_TRUE(embed->setValues()[1].value);
  EXPECT_FALSE(embed->setValues()[2].duringNew);
  EXPECT_EQ(npn().setvalue(embed->npp(), NPPVpluginNameString, nullptr), NPERR_GENERIC_ERROR);
}

TEST_F(BrowserTest, InvalidationsBeforeAPumpBecomeOnePaintEvent) {
  Browser& browser = start();
  Embed* embed = browser.openPage("about:blank")->createEmbed({});
  ASSERT_TRUE(embed->windowless());
  embed->setWindow();
  // Setting the window already leaves a first paint pending. It is pumped out and cleared here so
  // that the counts below cover only the invalidations the test makes.
  browser.pump();
  ASSERT_EQ(state_->events.size(), 1u) << "the first paint of a new window";
  state_->events.clear();

  NPRect a{10, 20, 30, 40};  // top, left, bottom, right in the plug-in's area
  NPRect b{0, 0, 5, 5};
  npn().invalidaterect(embed->npp(), &a);
  npn().invalidaterect(embed->npp(), &b);
  EXPECT_TRUE(state_->events.empty()) << "painting waits for the pump";
  browser.pump();
  ASSERT_EQ(state_->events.size(), 1u);
  const auto& paint = state_->events[0];
  EXPECT_EQ(paint.event, plat::WM_PAINT);
  EXPECT_EQ(paint.wParam, reinterpret_cast<uintptr_t>(embed->page().surface()));
  // The union of both, in page coordinates (the embed sits at 8,8).
  EXPECT_EQ(paint.left, 8);
  EXPECT_EQ(paint.top, 8);
  // Rectangle a reaches right 40 and bottom 30, while b supplies left 0 and top 0. The union is
  // therefore 40 wide and 30 high, and shifting it by 8 gives 8, 8, 48, 38.
  EXPECT_EQ(paint.right, 8 + 40);
  EXPECT_EQ(paint.bottom, 8 + 30);
  browser.pump();
  EXPECT_EQ(state_->events.size(), 1u) << "nothing more without another invalidation";
}

TEST_F(BrowserTest, MouseEventsOfAWindowlessEmbedGoThroughHandleEvent) {
  Browser& browser = start();
  Embed* embed = browser.openPage("about:blank")->createEmbed({});
  embed->setWindow();
  // The event is delivered during the call and the module's own answer is returned. With no pump
  // in between, the first paint is still pending, so the mouse event is the first one recorded.
  EXPECT_EQ(embed->sendEvent(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, plat::MAKELPARAM(5, 7)), 1);
  ASSERT_EQ(state_->events.size(), 1u);
  EXPECT_EQ(state_->events[0].event, plat::WM_LBUTTONDOWN);
  EXPECT_EQ(state_->events[0].lParam, static_cast<uintptr_t>(plat::MAKELPARAM(5, 7)));
}

TEST_F(BrowserTest, WritesHonourWriteReadyAndArriveInOrder) {
  Browser& browser = start();
  Embed* embed = browser.openPage("about:blank")->createEmbed({});
  const std::string data = "0123456789abcdefghij";
  browser.serveScripted("http://worlds.test/a.kwm", ScriptedSource::answer(kKwmMimeType, data, 7));
  // The plan answers the first four NPP_WriteReady calls, after which each answer is
  // writeReadyAfter. A write takes the smaller of the answer and what is left of the current
  // chunk, so the answer of 100 gives a write of 1 byte after 3 and 3 have used up 6 of the 7. A
  // write does not join two chunks, which is why the second chunk also ends in a single byte.
  state_->writeReadyPlan = {3, 3, 100, 2};
  state_->writeReadyAfter = 4;
  const auto& notify = fetch(*embed, "http://worlds.test/a.kwm");
  EXPECT_EQ(notify.reason, NPRES_DONE);
  EXPECT_EQ(notify.notifyData, kNotify);
  ASSERT_EQ(state_->streams.size(), 1u);
  const auto& stream = state_->streams[0];
  EXPECT_EQ(stream.mimeType, kKwmMimeType);
  EXPECT_EQ(stream.end, data.size());
  EXPECT_EQ(stream.notifyData, kNotify);
  EXPECT_EQ(stream.data, data);
  // Chunks of 7 under the plan: 3, 3, 1 | 2, 4, 1 | 4, 2.
  EXPECT_EQ(stream.writeSizes, (std::vector<int32_t>{3, 3, 1, 2, 4, 1, 4, 2}));
  EXPECT_EQ(stream.offsets, (std::vector<int32_t>{0, 3, 6, 7, 9, 13, 14, 18}));
  EXPECT_TRUE(stream.destroyed);
  EXPECT_EQ(stream.reason, NPRES_DONE);
  // NPP_DestroyStream comes before NPP_URLNotify.
  auto destroyAt = std::find(state_->calls.begin(), state_->calls.end(), "DestroyStream");
  // The search starts at DestroyStream, so a notify that came earlier is not found and fails the
  // test, and so does a missing DestroyStream.
  EXPECT_EQ(std::find(destroyAt, state_->calls.end(), "URLNotify") != state_->calls.end(), true);
}

TEST_F(BrowserTest, AStreamHeldBackByWriteReadyZeroIsRetriedOnALaterPump) {
  Browser& browser = start();
  Embed* embed = browser.openPage("about:blank")->createEmbed({});
  browser.serveScripted("http://worlds.test/a.kwm", ScriptedSource::answer(kKwmMimeType, "abcdef", 6));
  // Zero means the module can take nothing now. The request is made directly and not through
  // fetch(), which would wait for an end that cannot come while the answer stays zero.
  state_->writeReadyAfter = 0;
  ASSERT_EQ(npn().geturlnotify(embed->npp(), "http://worlds.test/a.kwm", nullptr, kNotify), NPERR_NO_ERROR);
  browser.pump();
  ASSERT_EQ(state_->streams.size(), 1u);
  EXPECT_TRUE(state_->streams[0].writeSizes.empty());
  browser.pump();
  EXPECT_TRUE(state_->streams[0].writeSizes.empty());
  EXPECT_GE(browser.trace().count("NPP_WriteReady(#1, stream 1) = 0"), 2u);
  // The largest 32-bit signed value, in effect no limit. One pump then delivers the whole chunk
  // and closes the stream.
  state_->writeReadyAfter = 0x7FFFFFFF;
  browser.pump();
  EXPECT_EQ(state_->streams[0].data, "abcdef");
  EXPECT_TRUE(state_->streams[0].destroyed);
}

TEST_F(BrowserTest, ScriptedAnswersEndAsTheyAreTold) {
  struct Case {
    const char* name;
    std::shared_ptr<ScriptedSource> source;
    bool opens;
    const char* mimeType;
    std::string data;
    NPReason reason;
  };
  // Announces 100 bytes but delivers 5 before it fails. What came before the break must still
  // reach the module, and the stream must end with the source's reason and not as done.
  auto early = std::make_shared<ScriptedSource>(kKwmMimeType, 100);
  early->push("first");
  early->finish(NPRES_NETWORK_ERR);
  Case cases[] = {
      {"html error page", ScriptedSource::answer("text/html", "<html>404</html>", 64), true, "text/html",
       "<html>404</html>", NPRES_DONE},
      {"broken off", early, true, kKwmMimeType, "first", NPRES_NETWORK_ERR},
      {"no stream at all", ScriptedSource::failure(NPRES_NETWORK_ERR), false, "", "", NPRES_NETWORK_ERR},
      {"user break before opening", ScriptedSource::failure(NPRES_USER_BREAK), false, "", "",
       NPRES_USER_BREAK},
  };
  Browser& browser = start();
  Embed* embed = browser.openPage("about:blank")->createEmbed({});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url = std::string("http://worlds.test/") + c.name;
    browser.serveScripted(url, c.source);
    // Cleared for each case so that index 0 is this case's stream, and an empty list means that
    // none was opened.
    state_->streams.clear();
    const auto& notify = fetch(*embed, url);
    EXPECT_EQ(notify.reason, c.reason);
    ASSERT_EQ(state_->streams.size(), c.opens ? 1u : 0u);
    if (c.opens) {
      EXPECT_EQ(state_->streams[0].mimeType, c.mimeType);
      EXPECT_EQ(state_->streams[0].data, c.data);
      EXPECT_EQ(state_->streams[0].reason, c.reason);
    }
  }
  // A scripted URL with no answer left fails instead of going to the network.
  EXPECT_EQ(fetch(*embed, "http://worlds.test/no stream at all").reason, NPRES_NETWORK_ERR);
}

TEST_F(BrowserTest, ChunksArriveWhenTheScriptReleasesThem) {
  Browser& browser = start();
  Embed* embed = browser.openPage("about:blank")->createEmbed({});
  auto source = std::make_shared<ScriptedSource>("image/png");
  browser.serveScripted("http://worlds.test/t.png", source);
  npn().geturlnotify(embed->npp(), "http://worlds.test/t.png", nullptr, kNotify);
  browser.pump();
  ASSERT_EQ(state_->streams.size(), 1u);
  // The source was made without a length, and an unknown length reaches the module as an end of 0.
  // The stream opens before there is any data.
  EXPECT_EQ(state_->streams[0].end, 0u);
  source->push("ab");
  browser.pump();
  EXPECT_EQ(state_->streams[0].data, "ab");
  // A chunk pushed from another thread wakes the waiting loop.
  std::thread feeder([&] {
    source->push("cd");
    source->finish();
  });
  EXPECT_TRUE(browser.runUntil([&] { return !state_->notifies.empty(); }));
  // The notify can arrive while the feeder is still returning from finish(), so the thread is
  // joined before the test ends and its locals go away.
  feeder.join();
  EXPECT_EQ(state_->streams[0].data, "abcd");
}

TEST_F(BrowserTest, DestroyStreamByTheModuleCancelsTheTransfer) {
  Browser& browser = start();
  Embed* embed = browser.openPage("about:blank")->createEmbed({});
  auto source = ScriptedSource::answer(kKwmMimeType, "aaaabbbbcccc", 4);
  browser.serveScripted("http://worlds.test/a.kwm", source);
  // The chunks are 4 bytes each, so the module destroys the stream once it has taken "aaaa". The
  // two remaining chunks must not be written, and the reason it gives must come back in both the
  // stream's end and the notify.
  state_->cancelAfterBytes = 4;
  state_->cancelReason = NPRES_USER_BREAK;
  const auto& notify = fetch(*embed, "http://worlds.test/a.kwm");
  EXPECT_EQ(notify.reason, NPRES_USER_BREAK);
  EXPECT_TRUE(source->cancelled());
  ASSERT_EQ(state_->streams.size(), 1u);
  EXPECT_EQ(state_->streams[0].data, "aaaa");
  EXPECT_EQ(state_->streams[0].reason, NPRES_USER_BREAK);
  // The stream is gone: destroying it again is refused.
  EXPECT_EQ(npn().destroystream(embed->npp(), state_->streams[0].stream, NPRES_DONE), NPERR_INVALID_PARAM);
}

TEST_F(BrowserTest, AStreamTheModuleRefusesEndsWithoutDestroyStream) {
  Browser& browser = start();
  Embed* embed = browser.openPage("about:blank")->createEmbed({});
  browser.serveScripted("http://worlds.test/a.kwm", ScriptedSource::answer(kKwmMimeType, "abc", 1));
  // The module turns the stream down in NPP_NewStream. The source itself is sound, yet the request
  // ends as a network error, and since no stream was accepted there is nothing to write to or
  // destroy.
  state_->newStreamAnswer = NPERR_GENERIC_ERROR;
  EXPECT_EQ(fetch(*embed, "http://worlds.test/a.kwm").reason, NPRES_NETWORK_ERR);
  EXPECT_EQ(std::count(state_->calls.begin(), state_->calls.end(), "DestroyStream"), 0);
  EXPECT_EQ(std::count(state_->calls.begin(), state_->calls.end(), "Write"), 0);
}

TEST_F(BrowserTest, TheWorldStreamComesFromSrcRelativeToThePage) {
  writeFile(dir_ / "site" / "worlds" / "w.kwm", std::string(150000, 'k'));
  BrowserOptions options;
  options.fileChunkSize = 65536;
  Browser& browser = start(options);
  EmbedSpec spec;
  // The attribute name is in capitals on purpose: src is looked up without regard to case.
  spec.params = {{"SRC", "worlds/w.kwm"}};
  Embed* embed = browser.openPage(localPage())->embed(spec);
  ASSERT_NE(embed, nullptr);
  // embed() starts this stream without a request from the module, so no notify will come and the
  // wait is for the stream's destruction.
  ASSERT_TRUE(browser.runUntil([&] { return !state_->streams.empty() && state_->streams[0].destroyed; }));
  const auto& stream = state_->streams[0];
  EXPECT_EQ(stream.url, fileUrl(dir_ / "site" / "worlds" / "w.kwm"));
  EXPECT_EQ(stream.mimeType, kKwmMimeType);
  EXPECT_EQ(stream.end, 150000u);
  EXPECT_EQ(stream.notifyData, nullptr);
  // 150000 bytes in chunks of 65536 are two full chunks, 131072 bytes, and a rest of 18928. The
  // module's default readiness does not split them further.
  EXPECT_EQ(stream.writeSizes, (std::vector<int32_t>{65536, 65536, 18928}));
  EXPECT_EQ(stream.reason, NPRES_DONE);
  EXPECT_TRUE(state_->notifies.empty()) << "the world stream was not requested";
}

TEST_F(BrowserTest, AModuleThatAsksForTheFileOnlyGetsItsPath) {
  writeFile(dir_ / "site" / "w.kwm", "world");
  state_->streamType = NP_ASFILEONLY;
  Browser& browser = start();
  Embed* embed = browser.openPage(localPage())->createEmbed({});
  EXPECT_EQ(fetch(*embed, "w.kwm").reason, NPRES_DONE);
  EXPECT_EQ(std::count(state_->calls.begin(), state_->calls.end(), "Write"), 0);
  EXPECT_EQ(
      browser.trace().count("NPP_StreamAsFile(#1, stream 1, \"" + (dir_ / "site" / "w.kwm").string() + "\")"),
      1u);
}

TEST_F(BrowserTest, OriginRefusalsReachTheModuleAsFailedDownloads) {
  writeFile(dir_ / "site" / "ok.png", "png");
  writeFile(dir_ / "secret.txt", "secret");
  // The link lies inside the page's directory but its target does not. It must be refused, so the
  // check has to look at the resolved path and not at the one that was asked for.
  fs::create_symlink(dir_ / "secret.txt", dir_ / "site" / "link.png");
  Browser& browser = start();
  Embed* local = browser.openPage(localPage())->createEmbed({});
  // Nothing has to answer at this address. It only gives the embed an http origin, from which even
  // a file the local page may read is refused.
  Embed* remote = browser.openPage("http://127.0.0.1:1/page.html")->createEmbed({});
  struct Case {
    Embed* embed;
    std::string url;
    NPReason reason;
  };
  const Case cases[] = {
      {local, "ok.png", NPRES_DONE},
      {local, "../secret.txt", NPRES_NETWORK_ERR},
      {local, "link.png", NPRES_NETWORK_ERR},
      {local, fileUrl(dir_ / "secret.txt"), NPRES_NETWORK_ERR},
      {local, "missing.png", NPRES_NETWORK_ERR},
      {remote, fileUrl(dir_ / "site" / "ok.png"), NPRES_NETWORK_ERR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    state_->streams.clear();
    EXPECT_EQ(fetch(*c.embed, c.url).reason, c.reason);
    EXPECT_EQ(state_->streams.size(), c.reason == NPRES_DONE ? 1u : 0u) << "a refusal opens no stream";
  }
  EXPECT_EQ(browser.trace().count("# stream "), 4u);
}

TEST_F(BrowserTest, HttpDownloadsComeThroughAWorkerThread) {
  LocalHttpServer server;
  const std::string body(100000, 'h');
  server.answer("/w.kwm", {200, "Application/VND.talvora.kwm22; charset=binary", body});
  Browser& browser = start();
  Embed* embed = browser.openPage(server.url("/page.html"))->createEmbed({});
  const auto& ok = fetch(*embed, "w.kwm");
  EXPECT_EQ(ok.reason, NPRES_DONE);
  EXPECT_EQ(ok.url, server.url("/w.kwm"));
  ASSERT_EQ(state_->streams.size(), 1u);
  // The server's type has mixed case and a charset parameter. The module gets it in lower case
  // with the parameter dropped, so a plain comparison with kKwmMimeType works.
  EXPECT_EQ(state_->streams[0].mimeType, kKwmMimeType);
  EXPECT_EQ(state_->streams[0].end, body.size());
  EXPECT_EQ(state_->streams[0].data, body);

  // An error answer still delivers its page, as text/html, and then fails.
  const auto& missing = fetch(*embed, "/missing.png");
  EXPECT_EQ(missing.reason, NPRES_NETWORK_ERR);
  ASSERT_EQ(state_->streams.size(), 2u);
  EXPECT_EQ(state_->streams[1].mimeType, "text/html");
  EXPECT_EQ(state_->streams[1].data, "<html>missing</html>");

  // A transfer the module stops ends at once, whatever is left to send.
  server.answer("/big.kwm", {200, "application/octet-stream", std::string(8 << 20, 'b')});
  state_->cancelAfterBytes = 1;
  const auto& cancelled = fetch(*embed, "big.kwm");
  EXPECT_EQ(cancelled.reason, NPRES_USER_BREAK);
  ASSERT_EQ(state_->streams.size(), 3u);
  // The body is 8 MiB so that plenty is still unsent when the module cancels after its first
  // write. Having received less than all of it shows the transfer was cut and not drained.
  EXPECT_LT(state_->streams[2].data.size(), 8u << 20);
  state_->cancelAfterBytes = -1;

  // Data reached the module on the UI thread only.
  EXPECT_EQ(state_->callThreads, std::set<std::thread::id>{std::this_thread::get_id()});

  // Nothing listening: a failed download and no stream.
  std::string closedUrl;
  {
    LocalHttpServer gone;
    // The server has just held this port and gives it up at the end of the block, which leaves a
    // well-formed URL that should find no listener.
    closedUrl = gone.url("/w.kwm");
  }
  EXPECT_EQ(fetch(*embed, closedUrl).reason, NPRES_NETWORK_ERR);
  EXPECT_EQ(state_->streams.size(), 3u);
}

// What a server does wrong reaches the module as a failed stream (or, where
// HTTP cannot tell, as the bytes that came), and the embed's stream records
// say what happened. A server gone quiet is given up on after the stall limit.
TEST_F(BrowserTest, HttpFaultsEndAsTheServerLeftThemAndTheRecordsSayHow) {
  LocalHttpServer server;
  const std::string body(300, 'w');
  struct Case {
    const char* path;
    LocalHttpServer::Answer answer;
    NPReason reason;
    bool opened;
    uint32_t length;
    int status;
    uint64_t taken;
    const char* why;  // part of the record's words; empty: none
  };
  using A = LocalHttpServer::Answer;
  // In an Answer the fourth value is the announced length: -1 announces the body's real size, 300
  // here, and -2 announces none. The fifth is how many bytes are sent before the server stops,
  // with -1 for all, and the sixth makes it go quiet with the connection open instead of closing
  // it.
  const Case cases[] = {
      {"/ok", A{200, "text/plain", body}, NPRES_DONE, true, 300, 200, 300, ""},
      {"/slow", A{200, "text/plain", body, -1, -1, false, 50, 20}, NPRES_DONE, true, 300, 200, 300, ""},
      {"/404", A{404, "text/html", "<html>gone</html>"}, NPRES_NETWORK_ERR, true, 17, 404, 17, "HTTP 404"},
      {"/short", A{200, "text/plain", body, 1000}, NPRES_NETWORK_ERR, true, 1000, 200, 300,
       "closed after 300 of 1000 bytes"},
      {"/half", A{200, "text/plain", body, -1, 120}, NPRES_NETWORK_ERR, true, 300, 200, 120,
       "closed after 120 of 300 bytes"},
      // Without a length the close is the end of the body: HTTP cannot tell.
      {"/half-unsized", A{200, "text/plain", body, -2, 120}, NPRES_DONE, true, 0, 200, 120, ""},
      {"/stalled", A{200, "text/plain", body, -1, 50, true}, NPRES_NETWORK_ERR, true, 300, 200, 50,
       "stalled: nothing arrived for 1 s (after 50 of 300 bytes)"},
      {"/silent", A{200, "text/plain", body, -1, 0, true}, NPRES_NETWORK_ERR, true, 300, 200, 0,
       "stalled: nothing arrived for 1 s"},
  };
  BrowserOptions options;
  // Keeps the two stalling cases short. The expected texts contain "for 1 s", so this value and
  // those texts change together.
  options.stallSeconds = 1;
  Browser& browser = start(options);
  Embed* embed = browser.openPage(server.url("/page.html"))->createEmbed({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server.answer(c.path, c.answer);
    embed->clearStreamRecords();
    EXPECT_EQ(fetch(*embed, c.path).reason, c.reason);
    ASSERT_EQ(embed->streamRecords().size(), 1u);
    const StreamRecord& record = embed->streamRecords()[0];
    EXPECT_EQ(record.url, server.url(c.path));
    EXPECT_TRUE(record.requested);
    EXPECT_EQ(record.opened, c.opened);
    EXPECT_EQ(record.reason, c.reason);
    EXPECT_EQ(record.length, c.length);
    EXPECT_EQ(record.httpStatus, c.status);
    EXPECT_EQ(record.bytesTaken, c.taken);
    // A length of 0 means none was announced, so /half-unsized counts as complete with 120 bytes.
    // Matching sizes are not enough by themselves: /404 delivers 17 of 17 bytes but ends in an
    // error, so it is incomplete.
    EXPECT_EQ(record.complete(), c.reason == NPRES_DONE && (c.length == 0 || c.length == c.taken));
    // An empty expectation needs its own branch, because searching for an empty string succeeds in
    // any text and would hide an unwanted reason.
    if (*c.why) {
      EXPECT_NE(record.why.find(c.why), std::string::npos) << record.why;
    } else {
      EXPECT_EQ(record.why, "");
    }
    EXPECT_TRUE(record.bytes.empty()) << "only a world stream keeps its bytes, when asked";
  }

  // Nothing listening: no stream, and the record says the connection failed.
  std::string closedUrl;
  {
    LocalHttpServer gone;
    closedUrl = gone.url("/w.kwm");
  }
  embed->clearStreamRecords();
  EXPECT_EQ(fetch(*embed, closedUrl).reason, NPRES_NETWORK_ERR);
  ASSERT_EQ(embed->streamRecords().size(), 1u);
  EXPECT_FALSE(embed->streamRecords()[0].opened);
  EXPECT_NE(embed->streamRecords()[0].why.find("cannot connect"), std::string::npos)
      << embed->streamRecords()[0].why;
}

// The world stream's record keeps the bytes the module took when the embed
// asks for them, and says why a request failed before it opened.
TEST_F(BrowserTest, TheWorldStreamsRecordKeepsItsBytesWhenAsked) {
  writeFile(dir_ / "site" / "w.kwm", "KWM22 world bytes");
  Browser& browser = start();
  Page* page = browser.openPage(localPage());
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    EmbedSpec spec;
    spec.params = {{"src", "w.kwm"}};
    spec.keepWorldBytes = keep;
    Embed* embed = page->embed(spec);
    // With no notify for a world stream, the end is seen by the embed having no open streams left.
    ASSERT_TRUE(browser.runUntil([&] { return embed->openStreams() == 0; }));
    ASSERT_EQ(embed->streamRecords().size(), 1u);
    const StreamRecord& record = embed->streamRecords()[0];
    EXPECT_FALSE(record.requested);
    EXPECT_EQ(record.mimeType, kKwmMimeType);
    EXPECT_EQ(record.bytesTaken, 17u);
    EXPECT_TRUE(record.complete());
    EXPECT_EQ(std::string(record.bytes.begin(), record.bytes.end()), keep ? "KWM22 world bytes" : "");
    // A file that is not there.
    const auto& notify = fetch(*embed, "missing.png");
    EXPECT_EQ(notify.reason, NPRES_NETWORK_ERR);
    EXPECT_EQ(embed->streamRecords().back().why, "there is no such file");
    // Each round uses a new embed on the same page, so its records start empty and the count of
    // one above holds for the second round too.
    page->destroyEmbed(embed);
  }
}

// A chunk of a small file holds that file, not a whole chunk's worth: a
// stream keeps its chunk for as long as the module holds it back.
TEST_F(BrowserTest, FileChunksAreSizedToTheirData) {
  writeFile(dir_ / "small.png", "0123456789");
  writeFile(dir_ / "bigger.png", std::string(70000, 'b'));
  struct Case {
    const char* file;
    std::vector<size_t> chunks;
  };
  for (const Case& c : {Case{"small.png", {10}}, Case{"bigger.png", {65536, 70000 - 65536}}}) {
    SCOPED_TRACE(c.file);
    // The source is polled directly, without a browser or module. It reports Open first, then one
    // chunk for each poll, then End.
    auto source = makeFileSource(dir_ / c.file, 64 * 1024);
    EXPECT_EQ(source->poll().kind, SourceEvent::Kind::Open);
    for (size_t size : c.chunks) {
      SourceEvent chunk = source->poll();
      ASSERT_EQ(chunk.kind, SourceEvent::Kind::Data);
      EXPECT_EQ(chunk.data.size(), size);
      // Capacity is checked as well as size: a buffer allocated at the full 64 KiB and then cut
      // down to 10 bytes would have the right size but still hold the memory.
      EXPECT_EQ(chunk.data.capacity(), size);
    }
    SourceEvent end = source->poll();
    EXPECT_EQ(end.kind, SourceEvent::Kind::End);
    EXPECT_EQ(end.reason, NPRES_DONE);
  }
}

TEST_F(BrowserTest, SavedDataIsKeptPerPageAndHandedToTheNextVisit) {
  state_->saveOnDestroy = {1, 2, 3, 4};
  Browser& browser = start();
  const std::string pageA = localPage();
  const std::string pageB = (dir_ / "other" / "page.html").string();
  Page* page = browser.openPage(pageA);
  page->createEmbed({});
  browser.closePage(page);
  EXPECT_EQ(browser.savedDataFor(pageA, 0), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(browser.liveAllocations(), 2u) << "the record and its buffer";

  // From here the module saves nothing when it is destroyed, so the only data in play is what the
  // first visit to page A left behind.
  state_->saveOnDestroy.clear();
  browser.openPage(pageB)->createEmbed({});
  ASSERT_EQ(state_->news.size(), 2u);
  EXPECT_FALSE(state_->news[1].hadSaved) << "another page gets nothing";

  browser.closePage(browser.openPage(pageA));  // no embed: the data waits
  browser.openPage(pageA)->createEmbed({});
  ASSERT_EQ(state_->news.size(), 3u);
  EXPECT_TRUE(state_->news[2].hadSaved);
  EXPECT_EQ(state_->news[2].saved, (std::vector<uint8_t>{1, 2, 3, 4}));
  // The key is the page's address and the embed's index on it. Creating the embed takes the data
  // out, so a further visit would find none unless the module saves again.
  EXPECT_TRUE(browser.savedDataFor(pageA, 0).empty()) << "handed over once";
  EXPECT_EQ(browser.liveAllocations(), 0u) << "the module freed what it was given";
}

TEST_F(BrowserTest, SavedDataTheModuleDoesNotFreeGoesBackToTheBrowser) {
  state_->saveOnDestroy = {9};
  // The module now leaves the record and its buffer alone in NPP_New. The browser has to free both
  // itself after the call, which the final count of 0 checks.
  state_->freeSavedData = false;
  Browser& browser = start();
  Page* page = browser.openPage(localPage());
  page->createEmbed({});
  browser.closePage(page);
  EXPECT_EQ(browser.liveAllocations(), 2u);
  state_->saveOnDestroy.clear();
  browser.openPage(localPage())->createEmbed({});
  EXPECT_TRUE(state_->news.back().hadSaved);
  EXPECT_EQ(browser.liveAllocations(), 0u);
}

TEST_F(BrowserTest, DestroyingAnEmbedEndsItsStreamsFirst) {
  Browser& browser = start();
  Page* page = browser.openPage("about:blank");
  Embed* embed = page->createEmbed({});
  auto open = std::make_shared<ScriptedSource>(kKwmMimeType);
  open->push("partial");
  browser.serveScripted("http://worlds.test/open", open);
  browser.serveScripted("http://worlds.test/waiting", std::make_shared<ScriptedSource>());
  npn().geturlnotify(embed->npp(), "http://worlds.test/open", nullptr, kNotify);
  browser.pump();
  npn().geturlnotify(embed->npp(), "http://worlds.test/waiting", nullptr, kNotify);
  // There is no pump after the second request, so one request has an open stream and the other has
  // none yet. Both still owe the module a notify, and these must come while the instance exists,
  // before NPP_Destroy.
  page->destroyEmbed(embed);
  EXPECT_TRUE(open->cancelled());
  ASSERT_EQ(state_->notifies.size(), 2u);
  EXPECT_EQ(state_->notifies[0].reason, NPRES_USER_BREAK);
  EXPECT_EQ(state_->notifies[1].reason, NPRES_USER_BREAK);
  EXPECT_EQ(state_->streams[0].reason, NPRES_USER_BREAK);
  EXPECT_EQ(state_->calls.back(), "Destroy");
}

TEST_F(BrowserTest, ForgedHandlesAndOtherEntriesAreAnsweredSafely) {
  Browser& browser = start();
  Embed* embed = browser.openPage("about:blank")->createEmbed({});
  // Neither structure came from the browser. It must recognise its own instances and streams by
  // identity and refuse these without reading through their pointers.
  NPP_t forged{};
  NPStream forgedStream{};
  EXPECT_EQ(npn().geturlnotify(&forged, "http://x/", nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(npn().geturlnotify(embed->npp(), "http://x/", "_blank", nullptr), NPERR_INVALID_PARAM);
  EXPECT_EQ(npn().geturlnotify(embed->npp(), nullptr, nullptr, nullptr), NPERR_INVALID_URL);
  EXPECT_EQ(npn().destroystream(&forged, &forgedStream, NPRES_DONE), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(npn().destroystream(embed->npp(), &forgedStream, NPRES_DONE), NPERR_INVALID_PARAM);
  EXPECT_EQ(npn().getvalue(embed->npp(), NPNVnetscapeWindow, nullptr), NPERR_INVALID_PARAM);
  // A variable the browser does not answer is reported as such even though the result pointer is
  // null. For a variable it does answer, the same null pointer is an invalid parameter.
  EXPECT_EQ(npn().getvalue(embed->npp(), NPNVjavascriptEnabledBool, nullptr), NPERR_GENERIC_ERROR);
  EXPECT_EQ(npn().geturl(embed->npp(), "http://x/", "_self"), NPERR_GENERIC_ERROR);
  EXPECT_EQ(npn().getJavaEnv(), nullptr);
  EXPECT_STREQ(npn().uagent(embed->npp()), browser.options().userAgent.c_str());
  npn().status(embed->npp(), "loading");
  EXPECT_EQ(embed->status(), "loading");
  int local = 0;
  // Passing a stack address on to the allocator would corrupt the heap, so the browser must check
  // the pointer against its own blocks first.
  npn().memfree(&local);  // not a block of the browser's: ignored
  EXPECT_EQ(browser.trace().count("NPN_MemFree() = not a block of the browser's: ignored"), 1u);
  // This entry returns nothing, so the test is only that the call comes back with an unknown
  // instance and a null rectangle.
  npn().invalidaterect(&forged, nullptr);

  // Calls a browser takes only on its UI thread are refused elsewhere.
  NPError offThread = NPERR_NO_ERROR;
  std::thread other([&] { offThread = npn().geturlnotify(embed->npp(), "http://x/", nullptr, nullptr); });
  // Joining before offThread is read is what lets it be a plain variable. The refused call is
  // traced with "#?" in place of an instance number.
  other.join();
  EXPECT_EQ(offThread, NPERR_GENERIC_ERROR);
  EXPECT_EQ(
      browser.trace().count("NPN_GetURLNotify(#?, \"http://x/\", null) = refused: not on the UI thread"), 1u);
}

TEST_F(BrowserTest, RunForStepsVirtualTimeFromTimerToTimer) {
  Browser& browser = start();
  plat::useVirtualClock(true);
  // The timer callback is a plain function pointer and cannot capture, so the time it fires is
  // passed out through a static.
  static std::atomic<plat::DWORD> firedAt{0};
  // From here on this name hides the fixture's start(), so the browser has to be started above it.
  plat::DWORD start = plat::timeGetTime();
  plat::UINT timer = plat::timeSetEvent(
      100, 1,
      [](plat::UINT, plat::UINT, plat::DWORD_PTR, plat::DWORD_PTR, plat::DWORD_PTR) {
        firedAt = plat::timeGetTime();
      },
      0, plat::TIME_ONESHOT);
  ASSERT_NE(timer, 0u);
  browser.runFor(250);
  EXPECT_EQ(plat::timeGetTime() - start, 250u);
  // The clock must stop at the timer's due time and let it fire there. A single jump of 250 would
  // end at the right time, but the callback would read 250 and not 100.
  EXPECT_EQ(firedAt - start, 100u);
  // The clock setting belongs to the process and not to this browser. Left on, later tests would
  // run on virtual time.
  plat::useVirtualClock(false);
}

}  // namespace
