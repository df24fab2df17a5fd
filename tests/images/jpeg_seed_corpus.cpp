// jpeg_seed_corpus DIR: writes the JPEG test fixtures into DIR (which must
// exist), one file each, to seed fuzz/jpeg_fuzz.
#include "../support/seed_corpus.h"
#include "jpeg_fixtures.h"

int main(int argc, char** argv) {
  return kwm::testsupport::writeSeedCorpus(argc, argv, kwm::jpegtest::fixtureSet());
}
