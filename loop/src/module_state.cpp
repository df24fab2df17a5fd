/*
 * Turns processor and operating-system answers into a feature word and an NT flag, and keeps them
 * in one shared set of atomics. Probing is split from storing: probeSystem works only through the
 * query interface it is given, and applyProbe publishes its result. Scripts then read and change
 * that state by four-character code, and a mask they set narrows the enabled features without
 * touching the probed ones.
 */
#include "loop/module_state.h"

#include <mutex>

namespace kwm::loop {

namespace {

class PlatformSystemQueries final : public SystemQueries {
 public:
  bool cpuidFlagToggles() override { return plat::cpuidFlagToggles(); }
  void cpuid(uint32_t leaf, uint32_t out[4]) override { plat::cpuid(leaf, out); }
  plat::BOOL getVersionEx(plat::OSVERSIONINFOA* info) override { return plat::GetVersionExA(info); }
  plat::DWORD getVersion() override { return plat::GetVersion(); }
};

constexpr plat::DWORD kExtendedVersionRecord = 156;
constexpr plat::DWORD kBasicVersionRecord = 148;

// SSE registers are saved across task switches from Windows 98 (4.10) on the 95
// family and from Windows 2000 (5.0) on the NT family.
bool systemSavesSseState(const plat::OSVERSIONINFOA& v) {
  if (v.dwPlatformId == plat::VER_PLATFORM_WIN32_WINDOWS)
    return v.dwMajorVersion > 4 || (v.dwMajorVersion == 4 && v.dwMinorVersion > 0);
  if (v.dwPlatformId == plat::VER_PLATFORM_WIN32_NT) return v.dwMajorVersion > 4;
  return false;
}

}  // namespace

SystemQueries& platformSystemQueries() {
  static PlatformSystemQueries queries;
  return queries;
}

ProbeResult probeSystem(SystemQueries& queries) {
  ProbeResult result;
  // Without CPUID the feature word stays 0, so the version check for SSE below is skipped too.
  if (queries.cpuidFlagToggles()) {
    uint32_t regs[4] = {0, 0, 0, 0};
    queries.cpuid(1, regs);
    result.processorFeatures =
        (regs[0] & kFeatureSignatureMask) | (regs[3] & (kFeatureMmx | kFeatureSse | kFeatureSse2));
  }
  const uint32_t sse = result.processorFeatures & (kFeatureSse | kFeatureSse2);
  if (sse != 0) {
    // The bits come off first and return only after a successful version query, so a failed query
    // leaves SSE and SSE2 off but keeps MMX and the signature.
    result.processorFeatures &= ~(kFeatureSse | kFeatureSse2);
    plat::OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = kExtendedVersionRecord;
    bool known = queries.getVersionEx(&info) != 0;
    if (!known) {
      info = plat::OSVERSIONINFOA{};
      info.dwOSVersionInfoSize = kBasicVersionRecord;
      known = queries.getVersionEx(&info) != 0;
    }
    if (known && systemSavesSseState(info)) result.processorFeatures |= sse;
  }
  // GetVersion leaves the top bit clear on the NT family.
  result.ntFamily = (queries.getVersion() & 0x80000000u) == 0;
  return result;
}

void ModuleState::applyProbe(const ProbeResult& result) {
  processorFeatures_.store(result.processorFeatures, std::memory_order_relaxed);
  featureMask_.store(0xFFFFFFFFu, std::memory_order_relaxed);
  enabledFeatures_.store(result.processorFeatures, std::memory_order_relaxed);
  ntFlag_.store(result.ntFamily, std::memory_order_relaxed);
}

uint32_t ModuleState::getDebugFeature(uint32_t code) const {
  switch (code) {
    case kDebugByte: {
      // Loaded once, so the null test and the call use the same pointer.
      ByteCountReader reader = byteCountReader_.load(std::memory_order_acquire);
      return reader ? reader() : 0;
    }
    case kDebugCcsu:
      return ntFlag() ? 1 : 0;
    case kDebugMdif:
      return nodeFlag() ? 1 : 0;
    case kDebugPnsk:
      return featureMask();
    case kDebugPtyp:
      return enabledFeatures();
    default:
      return 0;
  }
}

void ModuleState::setDebugFeature(uint32_t code, uint32_t value) {
  switch (code) {
    case kDebugCcsu:
      ntFlag_.store(value != 0, std::memory_order_relaxed);
      break;
    case kDebugMdif:
      nodeFlag_.store(value != 0, std::memory_order_relaxed);
      break;
    case kDebugPnsk:
      featureMask_.store(value, std::memory_order_relaxed);
      // Computed from the probed word, so a mask can only remove bits and a later one can restore
      // them: 0xFBFFFFFF drops SSE2 (bit 26), 0xFFFFFFFF brings it back.
      enabledFeatures_.store(processorFeatures() & value, std::memory_order_relaxed);
      break;
    default:
      break;
  }
}

ModuleState& moduleState() {
  static ModuleState state;
  return state;
}

void probeModuleOnce() {
  static std::once_flag once;
  // Concurrent first callers wait here until the results are stored; later calls leave a mask set
  // by a script alone.
  std::call_once(once, [] { moduleState().applyProbe(probeSystem(platformSystemQueries())); });
}

}  // namespace kwm::loop
