// animation_seed_corpus DIR: writes the streamed animation fixtures into DIR
// (which must exist), one file each, to seed fuzz/animation_stream_fuzz. Each
// file gets one byte more, the fuzz target's chunk-size byte: 0, the whole
// input at once.
#include "../support/seed_corpus.h"
#include "animation_stream_fixtures.h"

int main(int argc, char** argv) {
  auto fixtures = kwm::loader::fixtures::animationStreamFixtures();
  for (auto& [name, bytes] : fixtures) bytes.push_back(0);
  return kwm::testsupport::writeSeedCorpus(argc, argv, fixtures);
}
