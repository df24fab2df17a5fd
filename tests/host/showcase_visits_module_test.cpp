// The showcase revisited with its saved state, again and again, through the
// browser stand-in and the real module. The page sits one folder above the
// world, so the world's relative URLs resolve only against the world's own
// folder; the showcase's two cliparts load their tree each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/origin.h"
#include "platform/timer.h"

namespace fs = std::filesystem;
using namespace kwm::browser;

namespace {

size_t occurrences(const std::vector<uint8_t>& bytes, const std::u16string& name) {
  const std::string units(reinterpret_cast<const char*>(name.data()), name.size() * 2);
  const std::string text(bytes.begin(), bytes.end());
  size_t n = 0;
  for (size_t at = text.find(units); at != std::string::npos; at = text.find(units, at + 1)) ++n;
  return n;
}

// A repaint request of the embed after its last download ended: an update of
// the started world has run.
bool paintedAfterLastNotify(const Trace& trace, int embedId) {
  const std::string id = "#" + std::to_string(embedId) + ",";
  const std::vector<std::string> lines = trace.lines();
  size_t notify = 0;
  bool painted = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("NPP_URLNotify(" + id, 0) == 0) {
      notify = i;
      painted = false;
    } else if (notify && lines[i].rfind("NPN_InvalidateRect(" + id, 0) == 0) {
      painted = true;
    }
  }
  return painted;
}

TEST(ShowcaseVisits, SavedAndRestoredTenTimesTheSavedStateStaysTheSame) {
  const fs::path examples = fs::canonical(KWM_EXAMPLES_DIR);
  const std::string pageUrl = fileUrl(examples.parent_path() / "page.html");
  const std::string worldUrl = fileUrl(examples / "showcase.kwm");
  const std::vector<std::string> pictures = {"tiles.png", "sky.png",    "stripes.png", "sign.png",
                                             "tag.png",   "marble.jpg", "wood.jpg"};
  // No world time passes, so what each visit saves depends on what it loaded
  // and restored, not on how long the machine took.
  plat::useVirtualClock(true);
  Browser browser;
  ASSERT_TRUE(browser.loadModule(KWM_MODULE_PATH)) << browser.error();
  std::vector<std::vector<uint8_t>> saved;
  for (int visit = 1; visit <= 10; ++visit) {
    SCOPED_TRACE(visit);
    Page* page = browser.openPage(pageUrl);
    EmbedSpec spec;
    spec.params = {{"src", worldUrl}, {"SaveState", "true"}};
    Embed* embed = page->embed(spec);
    ASSERT_NE(embed, nullptr);
    const std::string id = "#" + std::to_string(embed->id()) + ", ";
    // Every picture arrived (from the world's folder, not the page's), and
    // both trees.
    // Then one frame of the started world (time stands still, so every visit
    // saves the world as its animations put it at time 0, however many
    // updates ran).
    ASSERT_TRUE(browser.runUntil([&] {
      return browser.trace().count("NPP_DestroyStream(" + id) > 0 && embed->openStreams() == 0 &&
             browser.trace().count("NPP_URLNotify(" + id) >= pictures.size() + 2 &&
             paintedAfterLastNotify(browser.trace(), embed->id());
    })) << visit;
    for (const std::string& picture : pictures)
      EXPECT_EQ(browser.trace().count("NPP_URLNotify(" + id + "\"" + fileUrl(examples / picture) +
                                      "\", NPRES_DONE)"),
                1u)
          << picture;
    EXPECT_EQ(browser.trace().count("NPP_URLNotify(" + id + "\"" + fileUrl(examples / "tree.kwm") +
                                    "\", NPRES_DONE)"),
              2u);
    browser.closePage(page);
    saved.push_back(browser.savedDataFor(pageUrl, 0));
    ASSERT_FALSE(saved.back().empty());
    // What the trees loaded is theirs, not the showcase's.
    EXPECT_EQ(occurrences(saved.back(), u"Leaves"), 0u);
    EXPECT_EQ(occurrences(saved.back(), u"tree.kwm"), 2u) << "the two cliparts";
  }
  for (size_t i = 1; i < saved.size(); ++i) {
    const auto [a, b] = std::mismatch(saved[i].begin(), saved[i].end(), saved[0].begin(), saved[0].end());
    EXPECT_TRUE(a == saved[i].end() && b == saved[0].end())
        << "visit " << i + 1 << " saved " << saved[i].size() << " bytes against " << saved[0].size()
        << ", first difference at byte " << (a - saved[i].begin());
  }
  browser.unloadModule();
  plat::useVirtualClock(false);
}

}  // namespace
