// world_seed_corpus DIR: writes the loader's world fixtures into DIR (which
// must exist), one file each, to seed fuzz/world_decoder_fuzz. Each file gets
// one byte more, the fuzz target's chunk-size byte: 0, the whole input at once.
#include "../support/seed_corpus.h"
#include "loader_fixtures.h"

int main(int argc, char** argv) {
  auto fixtures = kwm::loader::fixtures::fixtureSet();
  for (auto& [name, bytes] : fixtures) bytes.push_back(0);
  return kwm::testsupport::writeSeedCorpus(argc, argv, fixtures);
}
