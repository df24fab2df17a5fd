/*
 * Tests resource lookup on a small table written by hand.
 */
#include "platform/resource.h"

#include <gtest/gtest.h>

namespace {

const uint8_t kA[] = {1, 2, 3};
const uint8_t kB[] = {9};
// Both entries have id 301, so a lookup that ignored the type would return the wrong one.
const plat::ResourceEntry kEntries[] = {{300, 301, kA, sizeof kA}, {400, 301, kB, sizeof kB}};
const plat::ResourceTable kTable{kEntries, 2};

TEST(Resource, FoundByTypeAndId) {
  const plat::ResourceEntry* e = plat::findResource(kTable, 400, 301);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->size, 1u);
  EXPECT_EQ(e->data[0], 9);
  EXPECT_EQ(plat::findResource(kTable, 300, 400), nullptr);
}

}  // namespace
