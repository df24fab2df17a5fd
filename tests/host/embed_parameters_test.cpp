// The embed parameters: their value readings, their processing in page order
// and NPP_New's application of them, with the transparency calls they make.
#include "embed_parameters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host_test_support.h"
#include "loop/locks.h"
#include "loop/module_state.h"
#include "npp_functions.h"
#include "plugin_instance.h"
#include "scene/material.h"

namespace kwm::host {
namespace {

using testing::HostTest;
using testing::SetValueCall;

// Names and values as NPP_New receives them, kept alive for the call.
class Params {
 public:
  // The pointers are taken after strings_ holds its final contents; growing the vector later would
  // move the strings and leave them dangling. The loop binds by non-const reference to strings_
  // itself, which gives writable char pointers of the type NPP_New takes.
  Params(std::initializer_list<std::pair<std::string, std::string>> list) : strings_(list) {
    for (auto& [name, value] : strings_) {
      names_.push_back(name.data());
      values_.push_back(value.data());
    }
  }
  int16_t count() const { return static_cast<int16_t>(names_.size()); }
  char** names() { return names_.data(); }
  char** values() { return values_.data(); }

 private:
  std::vector<std::pair<std::string, std::string>> strings_;
  std::vector<char*> names_;
  std::vector<char*> values_;
};

// Records the operations the parameters act through.
class RecordingInstance final : public PluginInstance {
 public:
  using PluginInstance::PluginInstance;
  // Recorded and not passed on, like the other colour and hide operations; the test sees the
  // request without any world being changed.
  void setProgressBackgroundColour(const ColorRGB& c) override { calls.push_back("background " + rgb(c)); }
  void setProgressForegroundColour(const ColorRGB& c) override { calls.push_back("foreground " + rgb(c)); }
  void hideProgressBackground() override { calls.push_back("hide background"); }
  void hideProgressRoot() override { calls.push_back("hide root"); }
  void applyDownloadSize(uint32_t bytes) override {
    calls.push_back("size " + std::to_string(bytes));
    PluginInstance::applyDownloadSize(bytes);
  }
  std::vector<std::string> calls;

 private:
  // The colour goes into the log as a decimal integer: #00FF00 is 0x00FF00, written 65280.
  static std::string rgb(const ColorRGB& c) { return std::to_string(c.toScriptInt()); }
};

TEST(EmbedValues, BooleanIsTrueOrALeadingOne) {
  struct Case {
    const char* value;
    bool expected;
  };
  // Two readings are accepted: the word true in any case with nothing around it, or a leading
  // decimal integer equal to exactly 1. So "1abc" stops at the a and is true, while "10" reads ten
  // and "0x1" reads zero, both false. The last row ends in 1 but is far too large for an integer,
  // and is false.
  const Case cases[] = {
      {"true", true},
      {"TRUE", true},
      {"tRuE", true},
      {"1", true},
      {" 1", true},
      {"+1", true},
      {"1abc", true},
      {"0001", true},
      {"\t\n1", true},
      {"yes", false},
      {"2", false},
      {"0", false},
      {"-1", false},
      {"", false},
      {"true ", false},
      {"10", false},
      {"0x1", false},
      {"false", false},
      {"99999999999999999999991", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parseEmbedBoolean(c.value), c.expected) << '"' << c.value << '"';
  EXPECT_FALSE(parseEmbedBoolean(nullptr));
}

TEST(EmbedValues, ColourIsAHashAndSixHexDigits) {
  struct Case {
    const char* value;
    int32_t rgb;  // -1: no colour
  };
  // The rows with an x, a space and a plus have the right length of seven characters. strtol in
  // base 16 would accept all three, so each of the six places has to be a hex digit in its own
  // right.
  const Case cases[] = {
      {"#00FF00", 0x00FF00},
      {"#00ff00", 0x00FF00},
      {"#123456", 0x123456},
      {"#FFFFFF", 0xFFFFFF},
      {"#000000", 0},
      {"#00FF0", -1},
      {"#00GG00", -1},
      {"#00FF000", -1},
      {"00FF00", -1},
      {"#0x1234", -1},
      {"# 12345", -1},
      {"#+12345", -1},
      {"", -1},
      {"none", -1},
  };
  for (const Case& c : cases) {
    const std::optional<ColorRGB> colour = parseEmbedColour(c.value);
    ASSERT_EQ(colour.has_value(), c.rgb >= 0) << c.value;
    if (colour) {
      EXPECT_EQ(colour->toScriptInt(), c.rgb) << c.value;
    }
  }
  const std::optional<ColorRGB> green = parseEmbedColour("#00FF00");
  ASSERT_TRUE(green);
  EXPECT_EQ(green->r, 0.0f);
  EXPECT_EQ(green->g, 1.0f);
  EXPECT_EQ(green->b, 0.0f);
  EXPECT_TRUE(isEmbedNone("NONE"));
  EXPECT_TRUE(isEmbedNone("None"));
  EXPECT_FALSE(isEmbedNone("none "));
}

TEST(EmbedValues, DownloadSizeIsADecimalInteger) {
  struct Case {
    const char* value;
    int64_t size;  // -1: no size
  };
  // The number must fill the rest of the text: leading space and a plus are taken, a trailing
  // space is not. 4294967295 is the largest uint32_t, and one more is refused rather than wrapped
  // to 0; -5 is not wrapped either.
  const Case cases[] = {
      {"0", 0},           {"123456", 123456}, {" +77", 77}, {"4294967295", 4294967295},
      {"4294967296", -1}, {"", -1},           {"abc", -1},  {"12abc", -1},
      {"-5", -1},         {"0x10", -1},       {"1 ", -1},
  };
  for (const Case& c : cases) {
    const std::optional<uint32_t> size = parseEmbedDownloadSize(c.value);
    ASSERT_EQ(size.has_value(), c.size >= 0) << c.value;
    if (size) {
      EXPECT_EQ(*size, c.size) << c.value;
    }
  }
}

TEST(EmbedValues, FeatureWordIsDecimalOrHexadecimal) {
  struct Case {
    const char* value;
    int64_t word;  // -1: no word
  };
  // A word has 32 bits: 0xFFFFFFFF is read, 0x100000000 needs a 33rd and is refused. "0x" has no
  // digits, and -1 does not become a word with all bits set.
  const Case cases[] = {
      {"4", 4},   {"0x4", 4},          {"0X1FF1", 0x1FF1}, {"0xFFFFFFFF", 0xFFFFFFFF},
      {"0x", -1}, {"0x100000000", -1}, {"0x1g", -1},       {"-1", -1},
      {"", -1},   {"8194", 8194},
  };
  for (const Case& c : cases) {
    const std::optional<uint32_t> word = parseEmbedFeatureWord(c.value);
    ASSERT_EQ(word.has_value(), c.word >= 0) << c.value;
    if (word) {
      EXPECT_EQ(*word, c.word) << c.value;
    }
  }
}

TEST(EmbedValues, VectorIsThreeNumbersBetweenCommas) {
  struct Case {
    const char* value;
    bool read;
    Vec3 v;
  };
  // Spaces around each number are allowed, and the count must be exactly three. 1e39 is a valid
  // number in text but exceeds the float range of about 3.4e38, so it is refused like inf and nan.
  const Case cases[] = {
      {"1,2,3", true, {1, 2, 3}}, {" -1.5 , 0 ,2e1 ", true, {-1.5f, 0, 20}},
      {"0,0,0", true, {0, 0, 0}}, {"1,2", false, {}},
      {"1,2,3,4", false, {}},     {"1;2;3", false, {}},
      {"1,,3", false, {}},        {"a,b,c", false, {}},
      {"nan,0,0", false, {}},     {"inf,0,0", false, {}},
      {"1e39,0,0", false, {}},    {"", false, {}},
  };
  for (const Case& c : cases) {
    const std::optional<Vec3> v = parseEmbedVector(c.value);
    ASSERT_EQ(v.has_value(), c.read) << c.value;
    if (v) {
      EXPECT_EQ(*v, c.v) << c.value;
    }
  }
  EXPECT_EQ(parseEmbedFieldOfView("45"), std::optional<float>(45.0f));
  EXPECT_EQ(parseEmbedFieldOfView(" 12.5"), std::optional<float>(12.5f));
  // Both ends are excluded: the angle must lie strictly between 0 and 180 degrees.
  for (const char* bad : {"0", "180", "-10", "45deg", "", "nan"})
    EXPECT_FALSE(parseEmbedFieldOfView(bad)) << bad;
}

class EmbedParameters : public HostTest {
 protected:
  // NPP_New with the parameters; the instance lives until the test ends.
  PluginInstance& create(Params params) {
    // Each NPP_t has its own heap allocation, so its address holds when the vector grows; earlier
    // references from create stay usable after a later call.
    instances_.push_back(std::make_unique<NPP_t>());
    NPP npp = instances_.back().get();
    EXPECT_EQ(NPP_New(nullptr, npp, NP_EMBED, params.count(), params.names(), params.values(), nullptr),
              NPERR_NO_ERROR);
    return *pluginInstanceOf(npp);
  }
  void TearDown() override {
    // The instances go first, while their NPP_t records still exist and before HostTest takes down
    // its own state.
    for (auto& npp : instances_) NPP_Destroy(npp.get(), nullptr);
    HostTest::TearDown();
  }

 private:
  std::vector<std::unique_ptr<NPP_t>> instances_;
};

TEST_F(EmbedParameters, SaveStateTakesBooleansInAnyCaseOfName) {
  struct Case {
    const char* name;
    const char* value;
    bool on;
  };
  const Case cases[] = {
      {"SaveState", "TRUE", true}, {"savestate", "1", true},  {"SAVESTATE", " 1", true},
      {"SaveState", "yes", false}, {"SaveState", "2", false}, {"SaveStates", "true", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(create({{c.name, c.value}}).saveStateEnabled(), c.on) << c.name << "=" << c.value;
  }
}

TEST_F(EmbedParameters, BooleansAreAppliedAfterAllParameters) {
  PluginInstance& plugin = create({{"DisableZeroZeroHack", "true"}, {"Transparent", "1"}});
  // The parameter is a negative: true turns the hack off, and without the parameter it is on, as
  // plain shows below.
  EXPECT_FALSE(plugin.zeroZeroHack());
  EXPECT_TRUE(plugin.isTransparent());
  EXPECT_FALSE(plugin.opaqueSwitchPending());
  PluginInstance& plain = create({});
  EXPECT_TRUE(plain.zeroZeroHack());
  EXPECT_FALSE(plain.isTransparent());
  EXPECT_TRUE(plain.opaqueSwitchPending()) << "the first opaque paint turns the page opaque";
  EXPECT_FALSE(plain.saveStateEnabled());
  EXPECT_FALSE(plain.restoredFromSavedData());
  EXPECT_EQ(plain.getDownloadSize(), 0u);
}

TEST_F(EmbedParameters, AntialiasedAndDitheredSetTheRendererOnlyWhenGiven) {
  struct Case {
    Params params;
    bool antialiased;
    bool dithered;
  };
  // The first row gives the settings without parameters: antialiasing off, dithering on. In the
  // last row both spellings name one parameter, so the later "yes" wins, and it reads as false.
  const Case cases[] = {
      {{}, false, true},
      {{{"Antialiased", "true"}}, true, true},
      {{{"dithered", "false"}}, false, false},
      {{{"ANTIALIASED", "1"}, {"Dithered", "0"}, {"Antialiased", "yes"}}, false, false},
  };
  for (const Case& c : cases) {
    // create takes a copy of c.params, whose name and value pointers still lead into the table's
    // strings; the table outlives the call.
    renderer::Renderer* r = create(c.params).renderer();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->isAntialiased(), c.antialiased);
    EXPECT_EQ(r->isDithered(), c.dithered);
  }
}

// The camera parameters give the page's view once its world has started;
// the progress world keeps its own.
TEST_F(EmbedParameters, CameraParametersMakeTheViewOverride) {
  struct Case {
    Params params;
    bool view;
    std::optional<Vec3> eye;
    Vec3 target;
    Vec3 up;
    float fov;
  };
  // A position or a field of view is enough to make a view; target and up alone are not. Parts not
  // given keep their defaults: the eye is empty, up stays along y and the field of view is 0. In
  // the last row the position has two numbers and 200 is out of range, so nothing is left to make
  // a view from.
  const Case cases[] = {
      {{}, false, {}, {}, {0, 1, 0}, 0},
      {{{"CameraTarget", "1,2,3"}, {"CameraUp", "0,0,1"}}, false, {}, {}, {0, 1, 0}, 0},
      {{{"CameraPosition", "0,5,10"}}, true, Vec3{0, 5, 10}, {}, {0, 1, 0}, 0},
      {{{"cameraposition", "0,5,10"}, {"CameraTarget", "1,2,3"}, {"CameraUp", "0,0,1"}},
       true,
       Vec3{0, 5, 10},
       {1, 2, 3},
       {0, 0, 1},
       0},
      {{{"CameraFov", "30"}}, true, {}, {}, {0, 1, 0}, 30},
      {{{"CameraPosition", "0,5"}, {"CameraFov", "200"}, {"CameraUp", "0,0,0"}}, false, {}, {}, {0, 1, 0}, 0},
  };
  for (const Case& c : cases) {
    PluginInstance& plugin = create(c.params);
    ASSERT_EQ(plugin.viewOverride().has_value(), c.view);
    ASSERT_NE(plugin.renderer(), nullptr);
    EXPECT_FALSE(plugin.renderer()->viewOverride()) << "not for the progress world";
    if (!c.view) continue;
    const renderer::ViewOverride& view = *plugin.viewOverride();
    EXPECT_EQ(view.eye, c.eye);
    EXPECT_EQ(view.target, c.target);
    EXPECT_EQ(view.up, c.up);
    EXPECT_EQ(view.fovDegrees, c.fov);
  }
}

TEST_F(EmbedParameters, ANameGivenTwiceTakesTheLast) {
  EXPECT_FALSE(create({{"Transparent", "true"}, {"Transparent", "false"}}).isTransparent());
  EXPECT_TRUE(create({{"Transparent", "false"}, {"TRANSPARENT", "true"}}).isTransparent());
  EXPECT_EQ(create({{"DownloadSize", "10"}, {"downloadsize", "20"}}).getDownloadSize(), 20u);
}

TEST_F(EmbedParameters, ActingParametersActInPageOrderAndMalformedOnesAreSkipped) {
  NPP_t npp{};
  RecordingInstance plugin(&npp);
  Params params{
      {"ProgressBackground", "#12345"},   // five digits: no colour, not none
      {"ProgressBackground", "#00GG00"},  // not hexadecimal
      {"ProgressForeground", "#00FF00"}, {"DownloadSize", "12abc"}, {"Unknown", "none"},
      {"ProgressBackground", "none"},    {"DownloadSize", "500"},   {"ProgressForeground", "NONE"},
      {"ProgressBackground", "none"},  // a second time, processed again
      {"ProgressForeground", "green"},
  };
  const EmbedFlags flags = processEmbedParameters(plugin, params.count(), params.names(), params.values());
  // Ten parameters leave five calls. The two malformed backgrounds, the size 12abc, the unknown
  // name and the colour word green leave none, and the repeated none hides the background a second
  // time, since acting parameters are not reduced to their last value.
  EXPECT_EQ(plugin.calls, (std::vector<std::string>{"foreground 65280", "hide background", "size 500",
                                                    "hide root", "hide background"}));
  EXPECT_FALSE(flags.saveState || flags.transparent || flags.disableZeroZeroHack);

  // Null lists and entries stand for nothing.
  plugin.calls.clear();
  const char* names[] = {nullptr, "DownloadSize", "DownloadSize"};
  const char* values[] = {"1", nullptr, "7"};
  // Only the third pair is complete: the first lacks its name and the second its value. The next
  // two calls, with no name list and with a negative count, do nothing, so one size 7 covers all
  // three.
  processEmbedParameters(plugin, 3, names, values);
  processEmbedParameters(plugin, 3, nullptr, values);
  processEmbedParameters(plugin, -1, names, values);
  EXPECT_EQ(plugin.calls, (std::vector<std::string>{"size 7"}));
}

// The progress world's named objects, as the built-in world has them.
class ProgressParameters : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    scene::World* world = plugin_.currentWorld();
    ASSERT_NE(world, nullptr);
    loop::WorldLock lock(world->lockHandle());
    root_ = addNode(u"RootPosition");
    // The world takes ownership here; root_ remains a plain pointer for the tests to read, as do
    // the other three members.
    world->setSceneRoot(std::unique_ptr<scene::SceneNode>(root_));
    background_ = addNode(u"Background");
    world->setBackgroundRoot(std::unique_ptr<scene::SceneNode>(background_));
    foreground_ = addMaterial(*world, u"ForegroundMaterial");
    backgroundMaterial_ = addMaterial(*world, u"BackgroundMaterial");
  }
  void TearDown() override {
    // plugin_ is a member and would outlive HostTest's teardown, so it is destroyed explicitly
    // before it.
    plugin_.destroy();
    HostTest::TearDown();
  }
  void process(Params params) {
    processEmbedParameters(plugin_, params.count(), params.names(), params.values());
  }
  static int32_t diffuse(const scene::Material* m) { return m->diffuseColor().toScriptInt(); }
  static int32_t ambient(const scene::Material* m) { return m->ambientColor().toScriptInt(); }

  NPP_t npp_{};
  // Takes the address of npp_, which therefore has to be declared above it.
  PluginInstance plugin_{&npp_};
  scene::SceneNode* root_ = nullptr;
  scene::SceneNode* background_ = nullptr;
  scene::Material* foreground_ = nullptr;
  scene::Material* backgroundMaterial_ = nullptr;

 private:
  static scene::SceneNode* addNode(const char16_t* name) {
    auto* node = new scene::SceneNode();
    node->setName(WideString(name));
    return node;
  }
  static scene::Material* addMaterial(scene::World& world, const char16_t* name) {
    auto material = std::make_unique<scene::Material>();
    material->setName(WideString(name));
    // Both colours start at 0x102030, a value no test asks for, so an unchanged material can be
    // told from one that was set.
    material->setDiffuseColor(ColorRGB::fromScriptInt(0x102030));
    material->setAmbientColor(ColorRGB::fromScriptInt(0x102030));
    // Taken before the move; the material stays at the same heap address once the world owns it.
    scene::Material* raw = material.get();
    world.materials().push_back(std::move(material));
    return raw;
  }
};

TEST_F(ProgressParameters, AColourSetsTheMaterialsDiffuseAndAmbientColours) {
  process({{"ProgressForeground", "#00FF00"}, {"ProgressBackground", "#0000ff"}});
  EXPECT_EQ(diffuse(foreground_), 0x00FF00);
  EXPECT_EQ(ambient(foreground_), 0x00FF00);
  EXPECT_EQ(diffuse(backgroundMaterial_), 0x0000FF);
  EXPECT_EQ(ambient(backgroundMaterial_), 0x0000FF);
  EXPECT_EQ(root_->visibility(), 1.0f);
  EXPECT_EQ(background_->visibility(), 1.0f);
}

TEST_F(ProgressParameters, AMalformedColourChangesNothing) {
  process({{"ProgressForeground", "#00FF0"},
           {"ProgressForeground", "#00GG00"},
           {"ProgressBackground", "#00FF000"},
           {"ProgressBackground", "red"}});
  EXPECT_EQ(diffuse(foreground_), 0x102030);
  EXPECT_EQ(ambient(foreground_), 0x102030);
  EXPECT_EQ(diffuse(backgroundMaterial_), 0x102030);
  EXPECT_EQ(root_->visibility(), 1.0f);
  EXPECT_EQ(background_->visibility(), 1.0f);
}

TEST_F(ProgressParameters, NoneHidesTheirNodes) {
  process({{"ProgressForeground", "NONE"}});
  // For the foreground, none hides the scene root and leaves the material alone; the background
  // node keeps its own visibility until its own parameter comes.
  EXPECT_EQ(root_->visibility(), 0.0f);
  EXPECT_EQ(background_->visibility(), 1.0f);
  process({{"progressbackground", "None"}});
  EXPECT_EQ(background_->visibility(), 0.0f);
  EXPECT_EQ(diffuse(foreground_), 0x102030) << "none is no colour";
}

TEST_F(EmbedParameters, NppNewAsksForAWindowlessTransparentPlugin) {
  // Once while the instance is built (transparent false), once more when the
  // parameters' value is applied, whatever it is.
  const std::vector<SetValueCall> twice{{NPPVpluginWindowBool, false},
                                        {NPPVpluginTransparentBool, true},
                                        {NPPVpluginWindowBool, false},
                                        {NPPVpluginTransparentBool, true}};
  create({});
  // The list is compared whole, so an extra call or another order fails too. Transparent is off
  // here, yet the browser is still told true.
  EXPECT_EQ(browser().setValues, twice);
  browser().setValues.clear();
  create({{"Transparent", "true"}});
  EXPECT_EQ(browser().setValues, twice);
}

TEST_F(EmbedParameters, TransparencyTellsTheBrowserUnlessItStaysTransparent) {
  NPP_t npp{};
  PluginInstance plugin(&npp);
  struct Step {
    bool value;
    bool calls;
  };
  // From the instance's own false.
  const Step steps[] = {{true, true}, {true, false}, {false, true}, {false, true}, {true, true}};
  for (const Step& step : steps) {
    browser().setValues.clear();
    plugin.setTransparent(step.value);
    const std::vector<SetValueCall> expected =
        step.calls
            ? std::vector<SetValueCall>{{NPPVpluginWindowBool, false}, {NPPVpluginTransparentBool, true}}
            : std::vector<SetValueCall>{};
    EXPECT_EQ(browser().setValues, expected) << "to " << step.value;
    // Turning opaque sends the browser the same true as turning transparent; what differs is this
    // flag, which leaves the switch to the first opaque paint.
    EXPECT_EQ(plugin.opaqueSwitchPending(), !step.value);
  }
}

TEST_F(EmbedParameters, ByteCountStartsAtZeroAndIsTheByteDebugFeature) {
  setProgressByteCount(1234);
  EXPECT_EQ(loop::getDebugFeature(loop::kDebugByte), 1234u);
  create({});
  EXPECT_EQ(loop::getDebugFeature(loop::kDebugByte), 0u);
  // Writing the feature directly is ignored for this index, so the count stays at the 0 that
  // NPP_New gave it.
  loop::setDebugFeature(loop::kDebugByte, 99);
  EXPECT_EQ(progressByteCount(), 0u) << "not settable";
}

}  // namespace
}  // namespace kwm::host
