// Access tokens and security identifiers of the process's user and groups.
#include "win32/security.h"
#include "win32/kernel/handles.h"
#include "win32/memory.h"
#include "win32/process.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The stored form of an identifier: revision, count, authority, sub-authorities.
struct SidData {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[SID_MAX_SUB_AUTHORITIES];
};

DWORD SidLength(BYTE count) {
    return 8 + 4u * count;
}

std::vector<BYTE> MakeSid(BYTE authority, std::initializer_list<DWORD> subs) {
    // Revision, count, the six authority bytes, then the sub-authorities.
    std::vector<BYTE> out(SidLength(static_cast<BYTE>(subs.size())), 0);
    out[0] = 1;
    out[1] = static_cast<BYTE>(subs.size());
    out[7] = authority;
    size_t at = 8;
    for (DWORD v : subs) {
        std::memcpy(out.data() + at, &v, sizeof v);
        at += sizeof v;
    }
    return out;
}

class Token final : public marvane::kernel::KernelObject {
public:
    Token() {
        uid_t uid = geteuid();
        user = MakeSid(22, {1, static_cast<DWORD>(uid)});
        primary = MakeSid(22, {2, static_cast<DWORD>(getegid())});
        groups.push_back(MakeSid(1, {0})); // Everyone
        groups.push_back(primary);
        int n = getgroups(0, nullptr);
        std::vector<gid_t> gids(n > 0 ? n : 0);
        if (n > 0 && getgroups(n, gids.data()) == n)
            for (gid_t g : gids)
                if (g != getegid())
                    groups.push_back(MakeSid(22, {2, static_cast<DWORD>(g)}));
        elevated = uid == 0;
        groups.push_back(elevated
                             ? MakeSid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS})
                             : MakeSid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}));
    }
    std::vector<BYTE> user, primary;
    std::vector<std::vector<BYTE>> groups;
    bool elevated = false;
};

bool Valid(PSID p) {
    auto* s = static_cast<const SidData*>(p);
    return s && s->Revision == 1 && s->SubAuthorityCount <= SID_MAX_SUB_AUTHORITIES;
}

bool Same(const void* a, const void* b) {
    auto* x = static_cast<const SidData*>(a);
    auto* y = static_cast<const SidData*>(b);
    return x->SubAuthorityCount == y->SubAuthorityCount &&
           std::memcmp(a, b, SidLength(x->SubAuthorityCount)) == 0;
}

// Lays out a record followed by the identifiers it points to.
BOOL Answer(const std::vector<BYTE>& header, const std::vector<const std::vector<BYTE>*>& sids,
            const std::vector<size_t>& pointerOffsets, LPVOID out, DWORD size, PDWORD needed) {
    DWORD total = static_cast<DWORD>(header.size());
    for (const auto* s : sids)
        total += static_cast<DWORD>(s->size());
    if (needed)
        *needed = total;
    if (!out || size < total) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* base = static_cast<BYTE*>(out);
    std::memcpy(base, header.data(), header.size());
    size_t at = header.size();
    for (size_t i = 0; i < sids.size(); ++i) {
        std::memcpy(base + at, sids[i]->data(), sids[i]->size());
        PSID p = base + at;
        std::memcpy(base + pointerOffsets[i], &p, sizeof p);
        at += sids[i]->size();
    }
    return TRUE;
}

} // namespace

extern "C" {

MARVANE_API BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD, PHANDLE TokenHandle) {
    if (!TokenHandle || (ProcessHandle != GetCurrentProcess() &&
                         GetProcessId(ProcessHandle) != GetCurrentProcessId())) {
        SetLastError(TokenHandle ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *TokenHandle = marvane::kernel::NewHandle(std::make_shared<Token>());
    return TRUE;
}

MARVANE_API BOOL WINAPI OpenThreadToken(HANDLE, DWORD, BOOL, PHANDLE TokenHandle) {
    if (TokenHandle)
        *TokenHandle = nullptr;
    SetLastError(ERROR_NO_TOKEN); // threads never impersonate here
    return FALSE;
}

MARVANE_API BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS cls,
                                            LPVOID out, DWORD size, PDWORD needed) {
    auto t = marvane::kernel::LookupHandleAs<Token>(TokenHandle);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    switch (cls) {
    case TokenUser: {
        std::vector<BYTE> h(sizeof(TOKEN_USER), 0);
        reinterpret_cast<TOKEN_USER*>(h.data())->User.Attributes = 0;
        return Answer(h, {&t->user}, {offsetof(TOKEN_USER, User.Sid)}, out, size, needed);
    }
    case TokenOwner:
        return Answer(std::vector<BYTE>(sizeof(TOKEN_OWNER), 0), {&t->user},
                      {offsetof(TOKEN_OWNER, Owner)}, out, size, needed);
    case TokenPrimaryGroup:
        return Answer(std::vector<BYTE>(sizeof(TOKEN_PRIMARY_GROUP), 0), {&t->primary},
                      {offsetof(TOKEN_PRIMARY_GROUP, PrimaryGroup)}, out, size, needed);
    case TokenGroups: {
        size_t n = t->groups.size();
        std::vector<BYTE> h(offsetof(TOKEN_GROUPS, Groups) + n * sizeof(SID_AND_ATTRIBUTES), 0);
        auto* g = reinterpret_cast<TOKEN_GROUPS*>(h.data());
        g->GroupCount = static_cast<DWORD>(n);
        std::vector<const std::vector<BYTE>*> sids;
        std::vector<size_t> offsets;
        for (size_t i = 0; i < n; ++i) {
            g->Groups[i].Attributes =
                SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
            sids.push_back(&t->groups[i]);
            offsets.push_back(offsetof(TOKEN_GROUPS, Groups) + i * sizeof(SID_AND_ATTRIBUTES) +
                              offsetof(SID_AND_ATTRIBUTES, Sid));
        }
        return Answer(h, sids, offsets, out, size, needed);
    }
    case TokenElevation: {
        std::vector<BYTE> h(sizeof(TOKEN_ELEVATION));
        reinterpret_cast<TOKEN_ELEVATION*>(h.data())->TokenIsElevated = t->elevated;
        return Answer(h, {}, {}, out, size, needed);
    }
    case TokenElevationType: {
        std::vector<BYTE> h(sizeof(DWORD));
        DWORD v = TokenElevationTypeDefault;
        std::memcpy(h.data(), &v, sizeof v);
        return Answer(h, {}, {}, out, size, needed);
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

MARVANE_API BOOL WINAPI CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember) {
    if (!IsMember || !Valid(SidToCheck)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<Token> t = TokenHandle ? marvane::kernel::LookupHandleAs<Token>(TokenHandle)
                                           : std::make_shared<Token>();
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *IsMember = FALSE;
    if (Same(t->user.data(), SidToCheck))
        *IsMember = TRUE;
    for (const auto& g : t->groups)
        if (Same(g.data(), SidToCheck))
            *IsMember = TRUE;
    return TRUE;
}

MARVANE_API BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY auth, BYTE count,
                                                 DWORD s0, DWORD s1, DWORD s2, DWORD s3, DWORD s4,
                                                 DWORD s5, DWORD s6, DWORD s7, PSID* pSid) {
    if (!auth || !pSid || count > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* s = static_cast<SidData*>(LocalAlloc(LPTR, SidLength(count)));
    if (!s) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    s->Revision = 1;
    s->SubAuthorityCount = count;
    s->IdentifierAuthority = *auth;
    DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    for (BYTE i = 0; i < count; ++i)
        s->SubAuthority[i] = subs[i];
    *pSid = s;
    return TRUE;
}

MARVANE_API PVOID WINAPI FreeSid(PSID pSid) {
    return LocalFree(pSid);
}

MARVANE_API BOOL WINAPI IsValidSid(PSID pSid) {
    return Valid(pSid);
}

MARVANE_API BOOL WINAPI EqualSid(PSID a, PSID b) {
    if (!Valid(a) || !Valid(b)) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return Same(a, b);
}

MARVANE_API DWORD WINAPI GetLengthSid(PSID pSid) {
    return Valid(pSid) ? SidLength(static_cast<const SidData*>(pSid)->SubAuthorityCount) : 0;
}

MARVANE_API BOOL WINAPI ConvertSidToStringSidA(PSID Sid, LPSTR* StringSid) {
    if (!Valid(Sid) || !StringSid) {
        SetLastError(Valid(Sid) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_SID);
        return FALSE;
    }
    auto* s = static_cast<const SidData*>(Sid);
    unsigned long long authority = 0;
    for (int i = 0; i < 6; ++i)
        authority = authority << 8 | s->IdentifierAuthority.Value[i];
    std::string text = "S-1-" + std::to_string(authority);
    for (BYTE i = 0; i < s->SubAuthorityCount; ++i)
        text += "-" + std::to_string(s->SubAuthority[i]);
    auto* out = static_cast<char*>(LocalAlloc(LMEM_FIXED, text.size() + 1));
    if (!out) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    *StringSid = out;
    return TRUE;
}

MARVANE_API BOOL WINAPI IsUserAnAdmin(void) {
    return geteuid() == 0;
}

MARVANE_API BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR sd, DWORD dwRevision) {
    if (!sd || dwRevision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memset(sd, 0, sizeof(SECURITY_DESCRIPTOR));
    static_cast<SECURITY_DESCRIPTOR*>(sd)->Revision = SECURITY_DESCRIPTOR_REVISION;
    return TRUE;
}

MARVANE_API BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, BOOL present, void* dacl,
                                                  BOOL defaulted) {
    auto* d = static_cast<SECURITY_DESCRIPTOR*>(sd);
    if (!d || d->Revision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return FALSE;
    }
    d->Control = static_cast<WORD>((d->Control & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED)) |
                                   (present ? SE_DACL_PRESENT : 0) |
                                   (present && defaulted ? SE_DACL_DEFAULTED : 0));
    d->Dacl = present ? dacl : nullptr;
    return TRUE;
}

} // extern "C"
