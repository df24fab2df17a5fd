/*
 * Tests the resource table that the build makes from files: entries are found by type and id, and
 * their contents must arrive unchanged.
 */
#include "platform/resource.h"

#include <gtest/gtest.h>

#include <string>

// Defined by kwm_embed_resources in tests/platform/CMakeLists.txt.
namespace kwmtest {
const plat::ResourceTable& embeddedTestResources();
}

namespace {

TEST(ResourceEmbed, CommittedFileIsFoundByTypeAndId) {
  const plat::ResourceTable& table = kwmtest::embeddedTestResources();
  EXPECT_EQ(table.count, 3u);
  const plat::ResourceEntry* e = plat::findResource(table, 300, 301);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->data), e->size), "kwm22 embedded resource\n");
}

TEST(ResourceEmbed, FileMadeAtBuildTimeKeepsEveryByte) {
  const plat::ResourceEntry* e = plat::findResource(kwmtest::embeddedTestResources(), 300, 302);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->size, 255u);
  // The bytes run from 1 to 255, so data[0] is 1 and data[254] is 255; a translated line ending or
  // a damaged high byte would show.
  for (size_t i = 0; i < e->size; ++i) ASSERT_EQ(e->data[i], i + 1) << i;
}

TEST(ResourceEmbed, EmptyFileAndLargestIdAndMisses) {
  const plat::ResourceTable& table = kwmtest::embeddedTestResources();
  // An empty file still has an entry, so size 0 is distinct from a miss.
  const plat::ResourceEntry* e = plat::findResource(table, 7, 4294967295u);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->size, 0u);
  EXPECT_EQ(plat::findResource(table, 301, 300), nullptr);
  EXPECT_EQ(plat::findResource(table, 300, 303), nullptr);
}

}  // namespace
