// Embeds of the showcase made and destroyed in a hundred cycles, a third of
// them in each way a page can use them, through the browser stand-in and the
// real module (bench/soak_bench.cpp runs the same cycles a thousand times and
// reads the memory they take). Every cycle must load the world to its end and
// leave no stream or allocation of the stand-in behind; under the address
// sanitizer the leak checker then reports anything the module kept at exit.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "embed_soak.h"

using kwm::soak::EmbedSoak;
using kwm::soak::SoakMode;

namespace {

// The thread sanitizer looks for races, which the first cycles show as well
// as the hundredth; it runs a tenth of the cycles, since it slows each one
// about fivefold. Leaks are the address sanitizer build's to find.
#if defined(__SANITIZE_THREAD__)
constexpr int kCycleDivisor = 10;
#else
constexpr int kCycleDivisor = 1;
#endif

struct SoakCase {
  SoakMode mode;
  int cycles;
};

void PrintTo(const SoakCase& c, std::ostream* os) {
  *os << kwm::soak::modeName(c.mode) << ", " << c.cycles << " cycles";
}

class EmbedSoakModule : public ::testing::TestWithParam<SoakCase> {};

TEST_P(EmbedSoakModule, EveryCycleLoadsTheWorldAndLeavesNothingOpen) {
  EmbedSoak soak(KWM_MODULE_PATH, std::string(KWM_EXAMPLES_DIR) + "/showcase.kwm");
  ASSERT_TRUE(soak.ready()) << soak.error();
  for (int i = 0; i < GetParam().cycles / kCycleDivisor; ++i)
    ASSERT_TRUE(soak.cycle(GetParam().mode)) << "cycle " << i << ": " << soak.why();
}

std::string testName(const ::testing::TestParamInfo<SoakCase>& info) {
  switch (info.param.mode) {
    case SoakMode::plain:
      return "Plain";
    case SoakMode::replacedMidStream:
      return "ReplacedMidStream";
    case SoakMode::eightAtOnce:
      return "EightAtOnce";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Modes, EmbedSoakModule,
                         ::testing::Values(SoakCase{SoakMode::plain, 34},
                                           SoakCase{SoakMode::replacedMidStream, 33},
                                           SoakCase{SoakMode::eightAtOnce, 33}),
                         testName);

}  // namespace
