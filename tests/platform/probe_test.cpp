/*
 * Checks processor identification and the emulated version query. On x86-64 the cpuid wrapper is
 * compared with the compiler's own; elsewhere it must report nothing. The version tests need no
 * such split: they fix the accepted record sizes and the reported version.
 */
#include "platform/probe.h"

#include <gtest/gtest.h>

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(__x86_64__)
TEST(Probe, IdentificationMatchesTheCompilersCpuid) {
  EXPECT_TRUE(plat::cpuidFlagToggles());
  // Toggling puts the flags back: the answer does not change.
  EXPECT_TRUE(plat::cpuidFlagToggles());

  uint32_t regs[4] = {0, 0, 0, 0};
  plat::cpuid(1, regs);
  unsigned a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(__get_cpuid(1, &a, &b, &c, &d));
  EXPECT_EQ(regs[0] & 0xFFFu, a & 0xFFFu);  // stepping, model, family
  // The registers are stored in the order eax, ebx, ecx, edx. ebx is not compared, as it includes
  // an id of the core that ran the instruction.
  EXPECT_EQ(regs[3], d);
  EXPECT_NE(regs[3] & (1u << 26), 0u) << "every x86-64 processor has SSE2";
  EXPECT_NE(regs[3] & (1u << 25), 0u);
  EXPECT_NE(regs[3] & (1u << 23), 0u);

  plat::cpuid(0, regs);
  EXPECT_GE(regs[0], 1u) << "leaf 1 exists";
}
#else
TEST(Probe, NoIdentificationInstructionOffX86) {
  EXPECT_FALSE(plat::cpuidFlagToggles());
  // Starting from ones shows that the call clears the array.
  uint32_t regs[4] = {1, 1, 1, 1};
  plat::cpuid(1, regs);
  for (uint32_t r : regs) EXPECT_EQ(r, 0u);
}
#endif

TEST(Probe, VersionRecordsBySize) {
  struct Case {
    plat::DWORD size;
    bool ok;
    bool extended;
  };
  // For 156, the bytes from 148 on must be overwritten; for 148 they must keep their 0xAB fill.
  const Case cases[] = {{148, true, false},  {156, true, true},   {0, false, false},
                        {147, false, false}, {152, false, false}, {157, false, false}};
  for (const Case& c : cases) {
    plat::OSVERSIONINFOA info;
    std::memset(&info, 0xAB, sizeof info);
    info.dwOSVersionInfoSize = c.size;
    ASSERT_EQ(plat::GetVersionExA(&info) != 0, c.ok) << c.size;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&info);
    if (!c.ok) {
      // A refused record is left as it was.
      for (size_t i = sizeof(plat::DWORD); i < sizeof info; ++i) ASSERT_EQ(bytes[i], 0xAB) << c.size;
      continue;
    }
    EXPECT_EQ(info.dwOSVersionInfoSize, c.size);
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_EQ(info.dwBuildNumber, 19045u);
    EXPECT_EQ(info.dwPlatformId, plat::VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.szCSDVersion[0], '\0');
    // Nothing past the caller's record is written.
    for (size_t i = 148; i < sizeof info; ++i) EXPECT_EQ(bytes[i] == 0xAB, !c.extended) << c.size << " " << i;
  }
  EXPECT_EQ(plat::GetVersionExA(nullptr), plat::FALSE);
}

TEST(Probe, VersionWordIsNtTen) {
  // The build sits in the high word, the minor version in the second byte and the major in the
  // lowest: 0x4A65000A.
  const plat::DWORD v = plat::GetVersion();
  EXPECT_EQ(v & 0xFFu, 10u);
  EXPECT_EQ((v >> 8) & 0xFFu, 0u);
  EXPECT_EQ(v & 0x80000000u, 0u) << "top bit clear on the NT family";
  EXPECT_EQ(v >> 16, 19045u);
}

}  // namespace
