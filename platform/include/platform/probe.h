// Processor identification and operating-system version.
#pragma once

#include "platform/types.h"

namespace plat {

// True when bit 21 (ID) of the processor's flags register can be toggled, which
// means the processor has an identification instruction.
KWM_PLATFORM_API bool cpuidFlagToggles();
// Runs the identification instruction: out[0..3] = eax, ebx, ecx, edx.
KWM_PLATFORM_API void cpuid(uint32_t leaf, uint32_t out[4]);

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;  // 148 for the basic record, 156 for the extended one
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
  // The extended record continues with these.
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// Fails for a size other than 148 or 156. Reports the NT family, version 10.0.
KWM_PLATFORM_API BOOL GetVersionExA(OSVERSIONINFOA* info);
// Low byte major, next byte minor; top bit clear on the NT family.
KWM_PLATFORM_API DWORD GetVersion();

}  // namespace plat
