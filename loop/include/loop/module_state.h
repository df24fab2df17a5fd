// Module-wide results of the processor and operating-system probe, and the
// debug features that scripts read and set.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/probe.h"

namespace kwm::loop {

// Bits of the processor feature word.
constexpr uint32_t kFeatureSignatureMask = 0x00000FFFu;  // stepping, model, family of leaf 1
constexpr uint32_t kFeatureMmx = 1u << 23;
constexpr uint32_t kFeatureSse = 1u << 25;
constexpr uint32_t kFeatureSse2 = 1u << 26;

// Four-character codes, the first character in the most significant byte.
constexpr uint32_t kDebugByte = 0x42595445u;  // "BYTE"
constexpr uint32_t kDebugCcsu = 0x43435355u;  // "CCSU"
constexpr uint32_t kDebugMdif = 0x4D444946u;  // "MDIF"
constexpr uint32_t kDebugPnsk = 0x504E534Bu;  // "PNSK"
constexpr uint32_t kDebugPtyp = 0x50545950u;  // "PTYP"

// What the probe asks of the processor and the system; tests supply their own.
class SystemQueries {
 public:
  virtual ~SystemQueries() = default;
  virtual bool cpuidFlagToggles() = 0;
  virtual void cpuid(uint32_t leaf, uint32_t out[4]) = 0;
  virtual plat::BOOL getVersionEx(plat::OSVERSIONINFOA* info) = 0;
  virtual plat::DWORD getVersion() = 0;
};

// The platform's own answers.
SystemQueries& platformSystemQueries();

struct ProbeResult {
  uint32_t processorFeatures = 0;
  bool ntFamily = false;
};

// The probe's rules, free of any state: the feature word from identification
// leaf 1, with SSE and SSE2 kept only on a system version that saves their
// registers.
ProbeResult probeSystem(SystemQueries& queries);

// Reads progressByteCount, which the host owns.
using ByteCountReader = uint32_t (*)();

// Every value may be read from any thread (the drawing code reads the enabled
// features on update threads while a script sets the mask on the UI thread).
class ModuleState {
 public:
  // Stores a probe's results: processor features as probed, mask all ones,
  // enabled features equal to the processor features, the NT flag. The node flag
  // is left alone.
  void applyProbe(const ProbeResult& result);

  uint32_t processorFeatures() const { return processorFeatures_.load(std::memory_order_relaxed); }
  uint32_t featureMask() const { return featureMask_.load(std::memory_order_relaxed); }
  uint32_t enabledFeatures() const { return enabledFeatures_.load(std::memory_order_relaxed); }
  bool ntFlag() const { return ntFlag_.load(std::memory_order_relaxed); }
  bool nodeFlag() const { return nodeFlag_.load(std::memory_order_relaxed); }

  // Without a reader "BYTE" reads 0.
  void setProgressByteCountReader(ByteCountReader reader) {
    byteCountReader_.store(reader, std::memory_order_release);
  }

  // Any code outside the table reads 0; setting it, or a read-only code, does nothing.
  uint32_t getDebugFeature(uint32_t code) const;
  void setDebugFeature(uint32_t code, uint32_t value);

 private:
  std::atomic<uint32_t> processorFeatures_{0};
  std::atomic<uint32_t> featureMask_{0xFFFFFFFFu};
  std::atomic<uint32_t> enabledFeatures_{0};
  std::atomic<bool> ntFlag_{false};
  std::atomic<bool> nodeFlag_{false};
  std::atomic<ByteCountReader> byteCountReader_{nullptr};
};

// The module's one copy.
ModuleState& moduleState();

// Runs the probe with the platform's answers into moduleState(); the module's
// attach step calls it. Only the first call probes.
void probeModuleOnce();

// The scripting calls of KWMPlugin, on moduleState().
inline uint32_t getDebugFeature(uint32_t code) { return moduleState().getDebugFeature(code); }
inline void setDebugFeature(uint32_t code, uint32_t value) { moduleState().setDebugFeature(code, value); }

}  // namespace kwm::loop
