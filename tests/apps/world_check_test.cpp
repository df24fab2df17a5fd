// kwm-render's look at a world without the module: the record names read off
// the framing alone agree with the full decoder's, for a plain and a
// compressed body, and a cut or foreign file gives what it holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/wide_string.h"
#include "loader/world_state_writer.h"
#include "scene/general_transform.h"
#include "scene/group_node.h"
#include "scene/world.h"
#include "world_check.h"

namespace {

using kwm::render::checkWorld;
using kwm::render::recordNames;

std::string worldBytes(kwm::loader::Compression compression) {
  kwm::scene::World world;
  auto root = std::make_unique<kwm::scene::GroupNode>();
  root->setName(kwm::WideString(u"Root"));
  root->attach(&world);
  for (const char16_t* name : {u"Alpha", u"B\u00e9ta"}) {
    auto t = std::make_unique<kwm::scene::GeneralTransform>();
    t->setName(kwm::WideString(name));
    t->attach(&world);
    root->addChild(std::move(t));
  }
  world.setSceneRoot(std::move(root));
  const std::vector<uint8_t> bytes = kwm::loader::WorldStateWriter(world).write(compression);
  return std::string(bytes.begin(), bytes.end());
}

TEST(WorldCheck, RecordNamesAgreeWithTheDecoder) {
  for (const auto compression : {kwm::loader::Compression::none, kwm::loader::Compression::deflate}) {
    const std::string file = worldBytes(compression);
    const kwm::render::WorldCheck check = checkWorld(file);
    ASSERT_TRUE(check.whole);
    const std::set<std::string> names = recordNames(file);
    EXPECT_EQ(names, check.names);
    EXPECT_TRUE(names.count("Alpha") && names.count("B\xC3\xA9ta"));
    // Cut short: the names of the records begun before the cut, no more.
    for (const size_t cut : {size_t{0}, size_t{5}, size_t{7}, file.size() / 2, file.size() - 1}) {
      const std::set<std::string> some = recordNames(std::string_view(file).substr(0, cut));
      for (const std::string& n : some) EXPECT_TRUE(names.count(n)) << n << " at cut " << cut;
      if (cut <= 7) {
        EXPECT_TRUE(some.empty()) << cut;
      }
    }
  }
  std::string foreign = worldBytes(kwm::loader::Compression::none);
  foreign[0] = 'X';
  EXPECT_TRUE(recordNames(foreign).empty());
}

}  // namespace
