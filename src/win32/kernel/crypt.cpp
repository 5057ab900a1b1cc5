// Cryptographic providers: random numbers from the kernel and the hash objects.
#include "win32/wincrypt.h"

#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/kernel/digest.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace {

using marvane::digest::Digest;
using marvane::digest::Kind;

struct Provider {
    DWORD type;
};

struct Hash {
    HCRYPTPROV provider;
    ALG_ID alg;
    Digest digest;
    bool finished = false;
    uint8_t value[32] = {};
};

struct State {
    std::mutex lock;
    // Handles are numbers of their own, never reused, so a stale one is always refused.
    ULONG_PTR next = 0x1000;
    std::map<HCRYPTPROV, Provider> providers;
    std::map<HCRYPTHASH, std::unique_ptr<Hash>> hashes;
    std::set<std::string> containers; // "m:" or "u:" and the name as given, folded
};

State& S() {
    static State* s = new State;
    return *s;
}

BOOL Fail(HRESULT code) {
    SetLastError(static_cast<DWORD>(code));
    return FALSE;
}

// A hash whose provider is still held (lock held), or null with the error set.
Hash* FindHash(State& s, HCRYPTHASH handle) {
    auto it = s.hashes.find(handle);
    HRESULT refusal = it == s.hashes.end()                       ? NTE_BAD_HASH
                      : !s.providers.count(it->second->provider) ? NTE_BAD_UID
                                                                 : S_OK;
    if (refusal != S_OK) {
        Fail(refusal);
        return nullptr;
    }
    return it->second.get();
}

std::string Fold(const char* s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

// The types a named provider serves.
std::optional<DWORD> ProviderType(const char* name) {
    std::string n = Fold(name);
    if (n == Fold(MS_DEF_PROV_A) || n == Fold(MS_ENHANCED_PROV_A) || n == Fold(MS_STRONG_PROV_A))
        return PROV_RSA_FULL;
    if (n == Fold(MS_ENH_RSA_AES_PROV_A))
        return PROV_RSA_AES;
    return std::nullopt;
}

std::optional<Kind> KindOf(ALG_ID alg, DWORD providerType) {
    switch (alg) {
    case CALG_MD5:
        return Kind::Md5;
    case CALG_SHA1:
        return Kind::Sha1;
    case CALG_SHA_256:
        if (providerType == PROV_RSA_AES)
            return Kind::Sha256;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::string DefaultContainer() {
    const char* user = getenv("USER");
    if (user && *user)
        return user;
    return std::to_string(getuid());
}

// Copies a value of a parameter out as CryptGetHashParam does.
BOOL GiveParam(const void* value, DWORD size, BYTE* out, DWORD* outLen) {
    if (!out) {
        *outLen = size;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (*outLen < size) {
        *outLen = size;
        return Fail(ERROR_MORE_DATA);
    }
    std::memcpy(out, value, size);
    *outLen = size;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace

extern "C" {

MARVANE_API BOOL WINAPI CryptAcquireContextA(HCRYPTPROV* phProv, LPCSTR szContainer,
                                             LPCSTR szProvider, DWORD dwProvType, DWORD dwFlags) {
    if (!phProv)
        return Fail(ERROR_INVALID_PARAMETER);
    *phProv = 0;
    const DWORD known = CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET |
                        CRYPT_MACHINE_KEYSET | CRYPT_SILENT;
    if (dwFlags & ~known)
        return Fail(NTE_BAD_FLAGS);
    DWORD action = dwFlags & (CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET);
    if (action && action != CRYPT_VERIFYCONTEXT && action != CRYPT_NEWKEYSET &&
        action != CRYPT_DELETEKEYSET)
        return Fail(NTE_BAD_FLAGS);
    if (dwProvType == 0 || dwProvType > 999)
        return Fail(NTE_BAD_PROV_TYPE);
    if (dwProvType != PROV_RSA_FULL && dwProvType != PROV_RSA_AES)
        return Fail(NTE_PROV_TYPE_NOT_DEF);
    if (szProvider && *szProvider) {
        auto type = ProviderType(szProvider);
        if (!type)
            return Fail(NTE_KEYSET_NOT_DEF);
        if (*type != dwProvType)
            return Fail(NTE_PROV_TYPE_NO_MATCH);
    }
    if (action == CRYPT_VERIFYCONTEXT && szContainer && *szContainer)
        return Fail(NTE_BAD_FLAGS);
    auto& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (action != CRYPT_VERIFYCONTEXT) {
        std::string key = (dwFlags & CRYPT_MACHINE_KEYSET) ? "m:" : "u:";
        key += szContainer && *szContainer ? Fold(szContainer) : Fold(DefaultContainer().c_str());
        bool present = s.containers.count(key) != 0;
        if (action == CRYPT_DELETEKEYSET) {
            if (!present)
                return Fail(NTE_BAD_KEYSET);
            s.containers.erase(key);
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
        if (action == CRYPT_NEWKEYSET) {
            if (present)
                return Fail(NTE_EXISTS);
            s.containers.insert(key);
        } else if (!present) {
            return Fail(NTE_BAD_KEYSET);
        }
    }
    HCRYPTPROV h = s.next++;
    s.providers[h] = Provider{dwProvType};
    *phProv = h;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

MARVANE_API BOOL WINAPI CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) {
    auto& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.providers.count(hProv))
        return Fail(NTE_BAD_UID);
    if (dwFlags)
        return Fail(NTE_BAD_FLAGS);
    s.providers.erase(hProv);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

MARVANE_API BOOL WINAPI CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer) {
    {
        auto& s = S();
        std::lock_guard<std::mutex> g(s.lock);
        if (!s.providers.count(hProv))
            return Fail(NTE_BAD_UID);
    }
    if (dwLen && !pbBuffer)
        return Fail(ERROR_INVALID_PARAMETER);
    size_t done = 0;
    while (done < dwLen) {
        ssize_t n = getrandom(pbBuffer + done, dwLen - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(NTE_FAIL);
        }
        done += static_cast<size_t>(n);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

MARVANE_API BOOL WINAPI CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey,
                                        DWORD dwFlags, HCRYPTHASH* phHash) {
    auto& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    auto p = s.providers.find(hProv);
    if (p == s.providers.end())
        return Fail(NTE_BAD_UID);
    if (!phHash)
        return Fail(ERROR_INVALID_PARAMETER);
    *phHash = 0;
    auto kind = KindOf(Algid, p->second.type);
    if (!kind)
        return Fail(NTE_BAD_ALGID);
    // None of these hashes takes a key.
    if (hKey)
        return Fail(NTE_BAD_KEY);
    if (dwFlags)
        return Fail(NTE_BAD_FLAGS);
    HCRYPTHASH h = s.next++;
    s.hashes[h] = std::make_unique<Hash>(Hash{hProv, Algid, Digest(*kind)});
    *phHash = h;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

MARVANE_API BOOL WINAPI CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen,
                                      DWORD dwFlags) {
    auto& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    Hash* found = FindHash(s, hHash);
    if (!found)
        return FALSE;
    Hash& h = *found;
    if (dwFlags & ~static_cast<DWORD>(CRYPT_USERDATA))
        return Fail(NTE_BAD_FLAGS);
    if (dwDataLen && !pbData)
        return Fail(ERROR_INVALID_PARAMETER);
    if (h.finished)
        return Fail(NTE_BAD_HASH_STATE);
    h.digest.Update(pbData, dwDataLen);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

MARVANE_API BOOL WINAPI CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData,
                                          DWORD* pdwDataLen, DWORD dwFlags) {
    auto& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    Hash* found = FindHash(s, hHash);
    if (!found)
        return FALSE;
    Hash& h = *found;
    if (dwFlags)
        return Fail(NTE_BAD_FLAGS);
    if (!pdwDataLen)
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD size = static_cast<DWORD>(h.digest.Size());
    switch (dwParam) {
    case HP_ALGID:
        return GiveParam(&h.alg, sizeof h.alg, pbData, pdwDataLen);
    case HP_HASHSIZE:
        return GiveParam(&size, sizeof size, pbData, pdwDataLen);
    case HP_HASHVAL:
        // Only a read of the value itself ends the hash; asking its size does not.
        if (pbData && *pdwDataLen >= size && !h.finished) {
            h.digest.Finish(h.value);
            h.finished = true;
        }
        if (!h.finished && pbData) {
            *pdwDataLen = size;
            return Fail(ERROR_MORE_DATA);
        }
        return GiveParam(h.value, size, pbData, pdwDataLen);
    default:
        return Fail(NTE_BAD_TYPE);
    }
}

MARVANE_API BOOL WINAPI CryptDestroyHash(HCRYPTHASH hHash) {
    auto& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.hashes.erase(hHash))
        return Fail(NTE_BAD_HASH);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

MARVANE_API BOOL WINAPI CryptDuplicateHash(HCRYPTHASH hHash, DWORD* pdwReserved, DWORD dwFlags,
                                           HCRYPTHASH* phHash) {
    auto& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    Hash* found = FindHash(s, hHash);
    if (!found)
        return FALSE;
    if (pdwReserved || !phHash)
        return Fail(ERROR_INVALID_PARAMETER);
    if (dwFlags)
        return Fail(NTE_BAD_FLAGS);
    HCRYPTHASH h = s.next++;
    s.hashes[h] = std::make_unique<Hash>(*found);
    *phHash = h;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
}
