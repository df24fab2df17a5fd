// The renderer tests' entry point: GoogleTest plus --update-goldens.
#include <gtest/gtest.h>

#include <cstring>

#include "golden.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--update-goldens") == 0) kwm::raster::test::gUpdateGoldens = true;
  }
  return RUN_ALL_TESTS();
}
