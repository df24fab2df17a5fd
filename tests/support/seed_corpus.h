// Shared by the *_seed_corpus tools, which write test fixtures into a folder
// to seed the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kwm::testsupport {

// Writes each (name, bytes) pair as DIR/name. Returns the tool's exit code:
// 0 done, 1 a file could not be written, 2 bad usage (argv must be TOOL DIR).
template <typename FixtureSet>
int writeSeedCorpus(int argc, char** argv, const FixtureSet& fixtures) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  for (const auto& [name, bytes] : fixtures) {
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

}  // namespace kwm::testsupport
