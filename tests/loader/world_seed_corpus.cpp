// world_seed_corpus DIR: writes the loader's world fixtures into DIR (which
// must exist), one file each, to seed fuzz/world_decoder_fuzz. Each file gets
// one byte more, the fuzz target's chunk-size byte: 0, the whole input at once.
#include <cstdio>
#include <string>

#include "loader_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  for (auto& [name, bytes] : kwm::loader::fixtures::fixtureSet()) {
    bytes.push_back(0);
    const std::string path = std::string(argv[1]) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      if (f != nullptr) std::fclose(f);
      return 1;
    }
    std::fclose(f);
  }
  return 0;
}
