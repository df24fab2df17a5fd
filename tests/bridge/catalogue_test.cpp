// The catalogue, the module's exports and the jar's native methods agree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "browser/browser.h"

using namespace kwm::browser;
using namespace std::chrono_literals;

namespace {

// One "native" line of the catalogue. The class path is not on that line: readCatalogue copies it
// from the class line above, so a test can build a native's export name from this struct alone.
struct Native {
  std::string classPath;
  std::string name;
  std::string signature;
};

struct Catalogue {
  // Kept in file order, which the bind-order test depends on.
  std::vector<std::string> classes;
  std::vector<Native> natives;
};

// Reads the file line by line. A '#' cuts the rest of its line, and the first word left says what
// the line declares. Blank lines, comment lines and lines with another first word add nothing. A
// file that cannot be opened gives an empty catalogue, which the first test refuses before it
// calls front() and back().
Catalogue readCatalogue() {
  Catalogue catalogue;
  std::ifstream in(KWM_BRIDGE_CATALOGUE);
  std::string line;
  while (std::getline(in, line)) {
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string what;
    if (!(words >> what)) continue;
    if (what == "class") {
      std::string path;
      words >> path;
      catalogue.classes.push_back(path);
    } else if (what == "native") {
      // A native belongs to the nearest class line above it, so the catalogue must name a class
      // before its first native: back() needs a non-empty vector.
      Native n{catalogue.classes.back(), "", ""};
      // Each extraction stops at white space, so the name and the signature must be single words.
      words >> n.name >> n.signature;
      catalogue.natives.push_back(n);
    }
  }
  return catalogue;
}

// Turns a class path or method name into its part of an export name. The slash becomes "_", so a
// real underscore needs an escape to stay distinct: "a/b" gives "a_b", while "a_b" gives
// "a_0005fb". Other characters pass unchanged.
std::string mangle(const std::string& text) {
  std::string out;
  for (char c : text)
    out += c == '/' ? std::string("_") : c == '_' ? std::string("_0005f") : std::string(1, c);
  return out;
}

// Asks nm for the dynamic symbols the module itself defines and keeps their names. If the command
// cannot be started or prints nothing, the set is empty, so a caller must check for that before
// comparing.
std::set<std::string> moduleExports() {
  std::set<std::string> exported;
  std::string command = std::string(KWM_NM_PATH) + " -D --defined-only " + KWM_MODULE_PATH;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return exported;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    // The symbol's name is the last field of a line, after its address and type letter, so the
    // loop just keeps the last word it read.
    std::string field, last;
    while (fields >> field) last = field;
    if (!last.empty()) exported.insert(last);
  }
  pclose(pipe);
  return exported;
}

// The 32 classes the module binds, in the order it binds them; the catalogue
// may add classes that only declare natives (Transform) between them.
TEST(Catalogue, ListsTheBoundClassesInBindOrder) {
  // The first entry is a full path. The others are bare names, and the loop below puts the package
  // in front of them.
  const std::vector<std::string> order = {"netscape/plugin/Plugin",
                                          "AmbientLight",
                                          "Animation",
                                          "Camera",
                                          "UserDefinedNode",
                                          "Fog",
                                          "Geometry",
                                          "ImageURL",
                                          "VideoURL",
                                          "ImagePlasma",
                                          "ImageShadowMap",
                                          "Light",
                                          "Material",
                                          "Node",
                                          "GeneralTransform",
                                          "LODGeneralTransform",
                                          "BillBoardTransform",
                                          "ISceneNode",
                                          "SceneNode",
                                          "BrowserListener",
                                          "KWMObject",
                                          "World",
                                          "IVector3D",
                                          "Vector3D",
                                          "RayIntersection",
                                          "AnimationURL",
                                          "Clipart",
                                          "ImageText",
                                          "Label",
                                          "ImageCapture",
                                          "CollisionDetection",
                                          "KWMPlugin"};
  Catalogue catalogue = readCatalogue();
  ASSERT_FALSE(catalogue.classes.empty());
  EXPECT_EQ(catalogue.classes.front(), order.front());
  // The search below accepts extra classes anywhere, even after the last bound one, so the end of
  // the catalogue is checked separately.
  EXPECT_EQ(catalogue.classes.back(), "com/talvora/kwm22/KWMPlugin");
  // Carried over from one class to the next and never moved back. A class listed too early has
  // already been passed when its turn comes, so the search runs to the end and the assertion names
  // it.
  size_t at = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const std::string path = i == 0 ? order[i] : "com/talvora/kwm22/" + order[i];
    while (at < catalogue.classes.size() && catalogue.classes[at] != path) ++at;
    ASSERT_LT(at, catalogue.classes.size()) << path << " missing or out of order";
  }
}

// Compares whole sets, so the test fails both for an expected name the module lacks and for an
// exported name the catalogue does not explain.
TEST(Catalogue, ModuleExportsExactlyTheGlueOfItsImplementedNatives) {
  Catalogue catalogue = readCatalogue();
  std::set<std::string> exported = moduleExports();
  ASSERT_FALSE(exported.empty());
  std::set<std::string> expected{"NP_GetEntryPoints", "NP_Initialize", "NP_Shutdown"};
  for (const std::string& c : catalogue.classes)
    for (const char* prefix : {"use_", "unuse_", "register_", "unregister_"})
      expected.insert(prefix + mangle(c));
  // A native is implemented when the module exports its native_ function;
  // then its stub is exported too, and nothing else of it exists.
  std::map<std::string, int> implementedPerClass;
  // A native without its native_ export adds nothing to the expected set. If its stub were
  // exported all the same, that stub would be an extra name and the comparison would fail.
  for (const Native& n : catalogue.natives) {
    const std::string stem = mangle(n.classPath) + "_" + mangle(n.name);
    if (exported.count("native_" + stem) == 0) continue;
    expected.insert("native_" + stem);
    expected.insert("Java_" + stem + "_stub");
    // Counts catalogue lines, not exports: the stem leaves out the signature, so overloads of one
    // name share a single stem but are counted one by one.
    ++implementedPerClass[n.classPath];
  }
  EXPECT_EQ(exported, expected);
  // Every KWMPlugin native is implemented.
  EXPECT_EQ(implementedPerClass["com/talvora/kwm22/KWMPlugin"], 33);
}

// Hands the natives the module implements to a script running in the Java VM, one "class name
// signature" line each, and takes the verdict from the state the script ends in.
TEST(Catalogue, EveryExportedNativeIsANativeOfTheJar) {
  Catalogue catalogue = readCatalogue();
  std::set<std::string> exported = moduleExports();
  // The script finds the list by this process's id.
  const std::string list = std::filesystem::temp_directory_path().string() + "/kwm_bridge_exports_" +
                           std::to_string(getpid()) + ".txt";
  {
    // The enclosing block closes the stream, so the whole list is on disk before the script
    // starts.
    std::ofstream out(list);
    for (const Native& n : catalogue.natives)
      if (exported.count("native_" + mangle(n.classPath) + "_" + mangle(n.name)))
        out << n.classPath << " " << n.name << " " << n.signature << "\n";
  }
  BrowserOptions options;
  options.java.vmLibrary = defaultJavaVmLibrary();
  options.java.classPath = {KWM_SCRIPT_PACKAGE_JAR};
  Browser browser(options);
  ASSERT_TRUE(browser.loadModule(KWM_MODULE_PATH)) << browser.error();
  Page* page = browser.openPage(std::string("file://") + KWM_EXAMPLES_DIR + "/page.html");
  EmbedSpec spec;
  ASSERT_NE(page->createEmbed(spec), nullptr);
  std::string error;
  ASSERT_TRUE(page->runScript(std::string(KWM_BRIDGE_SCRIPTS) + "/JarNatives.java", true, &error)) << error;
  ASSERT_TRUE(page->waitForScript(60s));
  EXPECT_EQ(page->scriptState(), ScriptState::returned) << page->scriptError();
  std::filesystem::remove(list);
}

}  // namespace
