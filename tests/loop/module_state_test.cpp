/*
 * Checks how the processor and system probe builds its feature word, and how the module state then
 * exposes that word, a mask over it and a few flags through numeric codes. Most probe tests feed
 * probeSystem() from a fake that returns chosen register and version values and logs the version
 * requests. The result goes into a fresh ModuleState through applyProbe(), which has to come
 * before the features are read. One test instead uses the shared module state and the real
 * machine, so it must call probeModuleOnce() first.
 */
#include "loop/module_state.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace kwm::loop {
namespace {

// These three bits are set in some of the rows below but belong to no feature the probe keeps, so
// they must be missing from the expected words.
constexpr uint32_t kFpu = 1u << 0;
constexpr uint32_t kFxsr = 1u << 24;
constexpr uint32_t kHtt = 1u << 28;

// Answers the probe from a table row and records what it was asked.
class FakeQueries final : public SystemQueries {
 public:
  bool hasCpuid = true;
  uint32_t eax = 0;
  uint32_t edx = 0;
  // Which record sizes GetVersionExA accepts.
  bool extendedWorks = true;
  bool basicWorks = true;
  plat::DWORD platformId = plat::VER_PLATFORM_WIN32_NT;
  plat::DWORD major = 10;
  plat::DWORD minor = 0;
  plat::DWORD version = 0x0000000Au;

  // Filled by getVersionEx() in call order, refused calls included, so a test can tell whether the
  // system was asked at all and in which order the record sizes were tried.
  std::vector<plat::DWORD> askedSizes;

  bool cpuidFlagToggles() override { return hasCpuid; }
  void cpuid(uint32_t leaf, uint32_t out[4]) override {
    EXPECT_EQ(leaf, 1u);
    out[0] = eax;
    // The two registers the probe has no use for are filled with ones, so that reading the wrong
    // one would show up in the feature word.
    out[1] = 0xFFFFFFFFu;
    out[2] = 0xFFFFFFFFu;
    out[3] = edx;
  }
  plat::BOOL getVersionEx(plat::OSVERSIONINFOA* info) override {
    askedSizes.push_back(info->dwOSVersionInfoSize);
    // 156 is the size of the extended record; any other size counts as the basic one, which the
    // table expects to be 148. The caller's size field is what selects the record.
    const bool works = info->dwOSVersionInfoSize == 156 ? extendedWorks : basicWorks;
    if (!works) return plat::FALSE;
    info->dwPlatformId = platformId;
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    return plat::TRUE;
  }
  plat::DWORD getVersion() override { return version; }
};

struct ProbeCase {
  const char* name;
  bool hasCpuid;
  uint32_t eax;
  uint32_t edx;
  bool extendedWorks;
  bool basicWorks;
  plat::DWORD platformId;
  plat::DWORD major;
  plat::DWORD minor;
  uint32_t expectedFeatures;
  // Empty means that the version must not be asked for at all, as when the processor reports
  // neither SSE nor SSE2.
  std::vector<plat::DWORD> expectedSizes;  // GetVersionExA record sizes asked, in order
};

constexpr plat::DWORD k9x = plat::VER_PLATFORM_WIN32_WINDOWS;
constexpr plat::DWORD kNt = plat::VER_PLATFORM_WIN32_NT;
constexpr uint32_t kBoth = kFeatureSse | kFeatureSse2;

// The expected word is the low 12 bits of eax plus the MMX, SSE and SSE2 bits of edx, so 0xABC633
// contributes 0x633. The two SSE bits stay only if the system is NT from 5.0 or the 95 family from
// 4.10. On other platforms, or when no version can be read, they are cleared while MMX stays.
const ProbeCase kProbeCases[] = {
    {"no identification instruction", false, 0x0633, kFeatureMmx | kBoth, true, true, kNt, 10, 0, 0, {}},
    {"no SSE: signature and MMX only, OS not asked",
     true,
     0xABC633,
     kFeatureMmx | kFpu | kFxsr | kHtt,
     true,
     true,
     kNt,
     4,
     0,
     0x633 | kFeatureMmx,
     {}},
    {"no MMX, no SSE", true, 0x0543, kFpu, true, true, k9x, 4, 0, 0x543, {}},
    {"NT 5.0 keeps SSE and SSE2",
     true,
     0x0F12,
     kFeatureMmx | kBoth | kFxsr,
     true,
     true,
     kNt,
     5,
     0,
     0xF12 | kFeatureMmx | kBoth,
     {156}},
    {"NT 4.0 clears them",
     true,
     0x0683,
     kFeatureMmx | kFeatureSse,
     true,
     true,
     kNt,
     4,
     0,
     0x683 | kFeatureMmx,
     {156}},
    {"95 family 4.0 clears them",
     true,
     0x0683,
     kFeatureMmx | kFeatureSse,
     true,
     true,
     k9x,
     4,
     0,
     0x683 | kFeatureMmx,
     {156}},
    {"95 family 4.10 keeps them",
     true,
     0x0683,
     kFeatureMmx | kFeatureSse,
     true,
     true,
     k9x,
     4,
     10,
     0x683 | kFeatureMmx | kFeatureSse,
     {156}},
    {"95 family 5.0 keeps them",
     true,
     0x0683,
     kFeatureSse2,
     true,
     true,
     k9x,
     5,
     0,
     0x683 | kFeatureSse2,
     {156}},
    {"NT 3.51 clears them", true, 0x0683, kBoth, true, true, kNt, 3, 51, 0x683, {156}},
    {"another platform never keeps them", true, 0x0683, kBoth, true, true, 0, 10, 0, 0x683, {156}},
    {"extended record refused, basic one used",
     true,
     0x0F12,
     kBoth,
     false,
     true,
     kNt,
     10,
     0,
     0xF12 | kBoth,
     {156, 148}},
    {"both records refused: SSE stays cleared",
     true,
     0x0F12,
     kFeatureMmx | kBoth,
     false,
     false,
     kNt,
     10,
     0,
     0xF12 | kFeatureMmx,
     {156, 148}},
};

class ProbeTable : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTable, FeatureWord) {
  const ProbeCase& c = GetParam();
  FakeQueries q;
  q.hasCpuid = c.hasCpuid;
  q.eax = c.eax;
  q.edx = c.edx;
  q.extendedWorks = c.extendedWorks;
  q.basicWorks = c.basicWorks;
  q.platformId = c.platformId;
  q.major = c.major;
  q.minor = c.minor;
  const ProbeResult r = probeSystem(q);
  EXPECT_EQ(r.processorFeatures, c.expectedFeatures);
  EXPECT_EQ(q.askedSizes, c.expectedSizes);

  ModuleState state;
  // The mask of a new state is all ones, so the enabled features equal the probed ones.
  state.applyProbe(r);
  EXPECT_EQ(state.enabledFeatures(), c.expectedFeatures);
  EXPECT_EQ(state.featureMask(), 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Probe, ProbeTable, ::testing::ValuesIn(kProbeCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& row) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so "NT 4.0
                           // clears them" becomes NT_4_0_clears_them. The cast is needed because
                           // isalnum() is undefined for negative char values.
                           for (const char* p = row.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(Probe, NtFlagIsTheClearTopBitOfGetVersion) {
  FakeQueries q;
  q.version = 0x0000000Au;
  EXPECT_TRUE(probeSystem(q).ntFamily);
  q.version = 0xC0000A04u;
  EXPECT_FALSE(probeSystem(q).ntFamily);
  // Decided even when the version record cannot be read.
  q.edx = kFeatureSse;
  q.extendedWorks = q.basicWorks = false;
  q.version = 0x00000005u;
  EXPECT_TRUE(probeSystem(q).ntFamily);
}

TEST(Probe, PlatformReportsAModernNtSystem) {
  probeModuleOnce();
  const ModuleState& s = moduleState();
  EXPECT_TRUE(s.ntFlag());
  uint32_t regs[4] = {};
  uint32_t expected = 0;
  // The expected word is worked out from the real registers in the same way as in the table. No
  // SSE bits are cleared here, since the system is taken to be recent enough to keep them. Without
  // the instruction the word is 0.
  if (plat::cpuidFlagToggles()) {
    plat::cpuid(1, regs);
    expected = (regs[0] & 0xFFFu) | (regs[3] & (kFeatureMmx | kFeatureSse | kFeatureSse2));
  }
  EXPECT_EQ(s.processorFeatures(), expected);
  EXPECT_EQ(s.enabledFeatures() & s.featureMask(), s.enabledFeatures());
}

TEST(DebugFeatures, FeatureMaskZeroHidesEveryFeatureAndAllOnesRestoresThem) {
  const uint32_t features = 0x633 | kFeatureMmx | kFeatureSse;
  ModuleState s;
  s.applyProbe(ProbeResult{features, true});
  // The mask hides features only from the enabled word; the probed word stays whole. That is why
  // writing all ones afterwards brings every feature back without another probe.
  s.setDebugFeature(kDebugPnsk, 0);
  EXPECT_EQ(s.getDebugFeature(kDebugPtyp), 0u);
  EXPECT_EQ(s.getDebugFeature(kDebugPnsk), 0u);
  EXPECT_EQ(s.processorFeatures(), features);
  s.setDebugFeature(kDebugPnsk, 0xFFFFFFFFu);
  EXPECT_EQ(s.getDebugFeature(kDebugPtyp), features);
  // Clearing a single mask bit takes away just that feature: SSE goes, while MMX and the signature
  // 0x633 remain.
  s.setDebugFeature(kDebugPnsk, ~kFeatureSse);
  EXPECT_EQ(s.enabledFeatures(), features & ~kFeatureSse);
}

TEST(DebugFeatures, FlagsReadBackAsZeroOrOne) {
  ModuleState s;
  s.applyProbe(ProbeResult{0, true});
  EXPECT_EQ(s.getDebugFeature(kDebugCcsu), 1u);
  s.setDebugFeature(kDebugCcsu, 0);
  EXPECT_FALSE(s.ntFlag());
  EXPECT_EQ(s.getDebugFeature(kDebugCcsu), 0u);

  EXPECT_EQ(s.getDebugFeature(kDebugMdif), 0u);
  // Only the top bit is set, yet the flag reads back as 1: any nonzero value counts as on, and the
  // value itself is not kept.
  s.setDebugFeature(kDebugMdif, 0x80000000u);
  EXPECT_TRUE(s.nodeFlag());
  EXPECT_EQ(s.getDebugFeature(kDebugMdif), 1u);
}

uint32_t fortyTwo() { return 42; }

TEST(DebugFeatures, ByteCountComesFromTheHostAndIsReadOnly) {
  ModuleState s;
  EXPECT_EQ(s.getDebugFeature(kDebugByte), 0u);
  // Until a reader is installed the count reads 0. Afterwards each read gets its value from the
  // function, so the write of 7 below has no effect.
  s.setProgressByteCountReader(&fortyTwo);
  EXPECT_EQ(s.getDebugFeature(kDebugByte), 42u);
  s.setDebugFeature(kDebugByte, 7);
  EXPECT_EQ(s.getDebugFeature(kDebugByte), 42u);
}

TEST(DebugFeatures, UnknownCodesReadZeroAndSetNothing) {
  ModuleState s;
  s.applyProbe(ProbeResult{0x633 | kFeatureMmx, true});
  for (uint32_t code : {0u, 0x62797465u /* "byte" */, 0x50545951u, 0xFFFFFFFFu}) {
    // Zero is written because it would be noticed if it landed in the wrong place: the mask, the
    // features and the NT flag are all nonzero at this point and are checked after the loop.
    s.setDebugFeature(code, 0);
    EXPECT_EQ(s.getDebugFeature(code), 0u) << std::hex << code;
  }
  // This code is a known one but can only be read, so the write must leave the features as they
  // were.
  s.setDebugFeature(kDebugPtyp, 0);
  EXPECT_EQ(s.enabledFeatures(), 0x633 | kFeatureMmx);
  EXPECT_EQ(s.featureMask(), 0xFFFFFFFFu);
  EXPECT_TRUE(s.ntFlag());
  EXPECT_FALSE(s.nodeFlag());
}

}  // namespace
}  // namespace kwm::loop
