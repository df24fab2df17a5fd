// png_seed_corpus DIR: writes the PNG test fixtures into DIR (which must
// exist), one file each, to seed fuzz/png_image_fuzz.
#include "../support/seed_corpus.h"
#include "png_fixtures.h"

int main(int argc, char** argv) {
  return kwm::testsupport::writeSeedCorpus(argc, argv, kwm::pngtest::fixtureSet());
}
