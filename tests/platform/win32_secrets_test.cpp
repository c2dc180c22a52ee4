// What the Win32 calls that keep secrets receive. Wine neither shows a console's echo nor enforces a file's
// DACL as Windows does, so the console mode and the security descriptor are checked as they are handed on.
#include "platform/detail/win32/console_input.h"
#include "platform/detail/win32/dumps.h"
#include "platform/detail/win32/owner_only.h"
#include "platform/dumps.h"

#include <gtest/gtest.h>

namespace zento::platform::win32 {
namespace {

TEST(Win32ConsoleInput, EchoIsOffAndLinesAndCtrlCStayOn) {
    // SetConsoleMode: ENABLE_ECHO_INPUT can be used only if ENABLE_LINE_INPUT is also set.
    struct Case {
        DWORD mode;
        DWORD secret;
    };
    constexpr DWORD LINE = ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
    for (const Case& c : {
             Case{ENABLE_ECHO_INPUT | LINE, LINE},
             Case{ENABLE_ECHO_INPUT | LINE | ENABLE_INSERT_MODE | ENABLE_EXTENDED_FLAGS,
                  LINE | ENABLE_INSERT_MODE | ENABLE_EXTENDED_FLAGS},
             Case{0, LINE},
             Case{ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT, LINE | ENABLE_VIRTUAL_TERMINAL_INPUT},
         }) {
        EXPECT_EQ(secret_input_mode(c.mode), c.secret) << std::hex << c.mode;
    }
}

// Wine writes no error report, so the flags the process holds afterwards are what is checked.
TEST(Win32CrashDumps, NoErrorReportingDialogAndNoHeapInAReport) {
    EXPECT_EQ(crash_error_mode(0), static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX));
    EXPECT_EQ(crash_error_mode(SEM_NOOPENFILEERRORBOX),
              static_cast<UINT>(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX));
    EXPECT_EQ(CRASH_REPORT_FLAGS, 1u) << "WER_FAULT_REPORTING_FLAG_NOHEAP";
    forbid_crash_dumps();
    const UINT mode = GetErrorMode();
    EXPECT_EQ(mode & (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX),
              static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX));
}

TEST(Win32OwnerOnly, OneAceGrantsTheTokenUserAllAndNothingIsInherited) {
    auto security = OwnerOnlySecurity::make();
    ASSERT_TRUE(security) << describe(security.error());
    SECURITY_ATTRIBUTES* attributes = (*security)->attributes();
    EXPECT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_FALSE(attributes->bInheritHandle);
    const auto descriptor = static_cast<PSECURITY_DESCRIPTOR>(attributes->lpSecurityDescriptor);

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);

    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(acl, nullptr); // a null DACL would grant everyone everything
    EXPECT_FALSE(defaulted);
    ASSERT_EQ(acl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(acl, 0, &ace));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Header.AceFlags, 0);
    EXPECT_EQ(allowed->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), (*security)->user()));
}

} // namespace
} // namespace zento::platform::win32
