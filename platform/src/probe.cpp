#include "platform/probe.h"

#include <cstring>

namespace plat {

namespace {

// The system this layer stands in for: the NT family at a current version,
// whose thread switches save the SSE registers.
constexpr DWORD kMajorVersion = 10;
constexpr DWORD kMinorVersion = 0;
constexpr DWORD kBuildNumber = 19045;
constexpr BYTE kProductWorkstation = 1;

constexpr DWORD kBasicRecordSize = 148;
constexpr DWORD kExtendedRecordSize = 156;
static_assert(offsetof(OSVERSIONINFOA, wServicePackMajor) == kBasicRecordSize);
static_assert(sizeof(OSVERSIONINFOA) == kExtendedRecordSize);

#if defined(__x86_64__)
constexpr uint64_t kIdFlag = uint64_t{1} << 21;
#endif

}  // namespace

bool cpuidFlagToggles() {
#if defined(__x86_64__)
  uint64_t original = 0;
  uint64_t changed = 0;
  // The pushes go below the stack pointer, where the compiler may keep the
  // locals of a function that calls nothing (the red zone), so step over it.
  // The flags register is restored before the block ends.
  asm volatile(
      "subq $128, %%rsp\n\t"
      "pushfq\n\t"
      "popq %0\n\t"
      "movq %0, %1\n\t"
      "xorq %2, %1\n\t"
      "pushq %1\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "popq %1\n\t"
      "pushq %0\n\t"
      "popfq\n\t"
      "addq $128, %%rsp"
      : "=&r"(original), "=&r"(changed)
      : "r"(kIdFlag)
      : "cc", "memory");
  return ((original ^ changed) & kIdFlag) != 0;
#else
  return false;
#endif
}

void cpuid(uint32_t leaf, uint32_t out[4]) {
  if (out == nullptr) return;
#if defined(__x86_64__)
  uint32_t a = 0, b = 0, c = 0, d = 0;
  asm volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "c"(0u));
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
#else
  (void)leaf;
  out[0] = out[1] = out[2] = out[3] = 0;
#endif
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (info == nullptr) return FALSE;
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != kBasicRecordSize && size != kExtendedRecordSize) return FALSE;
  // Only the caller's record size is written: a basic record may sit in a
  // buffer that ends where it ends.
  info->dwMajorVersion = kMajorVersion;
  info->dwMinorVersion = kMinorVersion;
  info->dwBuildNumber = kBuildNumber;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  if (size == kExtendedRecordSize) {
    info->wServicePackMajor = 0;
    info->wServicePackMinor = 0;
    info->wSuiteMask = 0;
    info->wProductType = kProductWorkstation;
    info->wReserved = 0;
  }
  return TRUE;
}

DWORD GetVersion() {
  // NT family: build number in the high word, whose top bit stays clear.
  return (kBuildNumber << 16) | (kMinorVersion << 8) | kMajorVersion;
}

}  // namespace plat
