#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string SidText(PSID sid) {
    LPSTR text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text))
        return "<fail>";
    std::string s = text;
    LocalFree(text);
    return s;
}

// Whether this process is in the built-in Administrators group, the way ported code asks.
bool IsAdministrator() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                         DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins));
    BOOL member = FALSE;
    EXPECT_TRUE(CheckTokenMembership(nullptr, admins, &member));
    FreeSid(admins);
    return member;
}

} // namespace

TEST(Security, TokenOfTheProcess) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD need = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &need));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buf.data(), need, &need));
    auto* user = reinterpret_cast<TOKEN_USER*>(buf.data());
    EXPECT_EQ(SidText(user->User.Sid), "S-1-22-1-" + std::to_string(geteuid()));
    EXPECT_EQ(GetLengthSid(user->User.Sid), 16u);
    TOKEN_ELEVATION e{};
    ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &e, sizeof e, &need));
    EXPECT_EQ(e.TokenIsElevated != 0, geteuid() == 0);
    GetTokenInformation(token, TokenGroups, nullptr, 0, &need);
    buf.resize(need);
    ASSERT_TRUE(GetTokenInformation(token, TokenGroups, buf.data(), need, &need));
    auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buf.data());
    std::vector<std::string> names;
    for (DWORD i = 0; i < groups->GroupCount; ++i)
        names.push_back(SidText(groups->Groups[i].Sid));
    EXPECT_EQ(names.front(), "S-1-1-0");
    EXPECT_EQ(names[1], "S-1-22-2-" + std::to_string(getegid()));
    EXPECT_FALSE(GetTokenInformation(token, TokenPrivileges, buf.data(), need, &need));
    CloseHandle(token);
    EXPECT_FALSE(GetTokenInformation(token, TokenUser, buf.data(), need, &need));
}

TEST(Security, AdministratorsAreRoot) {
    EXPECT_EQ(IsAdministrator(), geteuid() == 0);
    EXPECT_EQ(IsUserAnAdmin() != FALSE, geteuid() == 0);
    int rc = marvane_test::RunUnprivileged(
        [] { return !IsAdministrator() && !IsUserAnAdmin() ? 0 : 1; });
    EXPECT_EQ(rc, 0);
}

TEST(Security, IdentifiersAndDescriptors) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID a = nullptr, b = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &a));
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &b));
    EXPECT_TRUE(IsValidSid(a));
    EXPECT_TRUE(EqualSid(a, b));
    EXPECT_EQ(SidText(a), "S-1-1-0");
    BOOL member = FALSE;
    EXPECT_TRUE(CheckTokenMembership(nullptr, a, &member));
    EXPECT_TRUE(member); // everyone is in Everyone
    EXPECT_EQ(FreeSid(a), nullptr);
    EXPECT_EQ(FreeSid(b), nullptr);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &a));

    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
    EXPECT_EQ(sd.Control & SE_DACL_PRESENT, SE_DACL_PRESENT);
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    HANDLE ev = CreateEventA(&sa, TRUE, FALSE, nullptr); // a null DACL is accepted
    EXPECT_NE(ev, nullptr);
    CloseHandle(ev);
    EXPECT_FALSE(InitializeSecurityDescriptor(&sd, 2));
}
