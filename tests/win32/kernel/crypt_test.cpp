#include "win32/windows.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <bitset>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string Hex(const std::vector<BYTE>& v) {
    std::string out;
    char buf[3];
    for (BYTE b : v) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

// A verify-context provider of the AES type, released at the end of the test.
class Crypt : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            CryptAcquireContextA(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
            << std::hex << GetLastError();
    }
    void TearDown() override { EXPECT_TRUE(CryptReleaseContext(prov, 0)); }

    HCRYPTHASH Make(ALG_ID alg) {
        HCRYPTHASH h = 0;
        EXPECT_TRUE(CryptCreateHash(prov, alg, 0, 0, &h)) << std::hex << GetLastError();
        return h;
    }
    static std::string Value(HCRYPTHASH h) {
        DWORD size = 0;
        EXPECT_TRUE(CryptGetHashParam(h, HP_HASHVAL, nullptr, &size, 0));
        std::vector<BYTE> v(size);
        EXPECT_TRUE(CryptGetHashParam(h, HP_HASHVAL, v.data(), &size, 0));
        v.resize(size);
        return Hex(v);
    }

    HCRYPTPROV prov = 0;
};

struct Vector {
    ALG_ID alg;
    std::string text;
    int repeat;
    const char* hex;
};

// RFC 1321 appendix A.5 and the examples of FIPS 180-4's companion test vectors.
const Vector kVectors[] = {
    {CALG_MD5, "", 1, "d41d8cd98f00b204e9800998ecf8427e"},
    {CALG_MD5, "a", 1, "0cc175b9c0f1b6a831c399e269772661"},
    {CALG_MD5, "abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
    {CALG_MD5, "message digest", 1, "f96b697d7cb7938d525a2f31aaf161d0"},
    {CALG_MD5, "abcdefghijklmnopqrstuvwxyz", 1, "c3fcd3d76192e4007dfb496cca67e13b"},
    {CALG_MD5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {CALG_MD5, "1234567890", 8, "57edf4a22be3c955ac49da2e2107b67a"},
    {CALG_SHA1, "", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {CALG_SHA1, "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {CALG_SHA1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {CALG_SHA1, "a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {CALG_SHA_256, "", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {CALG_SHA_256, "abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {CALG_SHA_256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {CALG_SHA_256, "a", 1000000,
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

} // namespace

// Each vector hashed whole and fed in pieces that cross the 64-byte blocks unevenly.
TEST_F(Crypt, HashesMatchTheStandardsVectors) {
    for (const auto& v : kVectors) {
        std::string data;
        for (int i = 0; i < v.repeat; ++i)
            data += v.text;
        for (size_t piece : {data.size() ? data.size() : 1, size_t{1}, size_t{7}, size_t{55},
                             size_t{64}, size_t{65}}) {
            SCOPED_TRACE(v.text.substr(0, 20) + " x" + std::to_string(v.repeat) + " in pieces of " +
                         std::to_string(piece));
            HCRYPTHASH h = Make(v.alg);
            for (size_t at = 0; at < data.size(); at += piece) {
                size_t n = std::min(piece, data.size() - at);
                ASSERT_TRUE(CryptHashData(h, reinterpret_cast<const BYTE*>(data.data()) + at,
                                          static_cast<DWORD>(n), 0));
            }
            EXPECT_EQ(Value(h), v.hex);
            EXPECT_TRUE(CryptDestroyHash(h));
            if (v.repeat > 1000)
                break; // one split of the long vectors is enough
        }
    }
}

TEST_F(Crypt, HashParametersNameTheAlgorithmAndSize) {
    struct Case {
        ALG_ID alg;
        DWORD size;
    };
    for (Case c : {Case{CALG_MD5, 16}, Case{CALG_SHA1, 20}, Case{CALG_SHA_256, 32}}) {
        HCRYPTHASH h = Make(c.alg);
        ALG_ID alg = 0;
        DWORD size = 0, len = sizeof alg;
        EXPECT_TRUE(CryptGetHashParam(h, HP_ALGID, reinterpret_cast<BYTE*>(&alg), &len, 0));
        EXPECT_EQ(alg, c.alg);
        EXPECT_EQ(len, sizeof alg);
        len = sizeof size;
        EXPECT_TRUE(CryptGetHashParam(h, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &len, 0));
        EXPECT_EQ(size, c.size);
        len = 0;
        EXPECT_TRUE(CryptGetHashParam(h, HP_HASHVAL, nullptr, &len, 0));
        EXPECT_EQ(len, c.size);
        EXPECT_TRUE(CryptDestroyHash(h));
    }
}

// A short buffer gives the size and leaves the hash open; reading the value closes it.
TEST_F(Crypt, ValueReadEndsTheHash) {
    HCRYPTHASH h = Make(CALG_SHA1);
    ASSERT_TRUE(CryptHashData(h, reinterpret_cast<const BYTE*>("ab"), 2, 0));
    BYTE small[8];
    DWORD len = sizeof small;
    EXPECT_FALSE(CryptGetHashParam(h, HP_HASHVAL, small, &len, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(len, 20u);
    EXPECT_TRUE(CryptHashData(h, reinterpret_cast<const BYTE*>("c"), 1, 0));
    EXPECT_EQ(Value(h), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_FALSE(CryptHashData(h, reinterpret_cast<const BYTE*>("d"), 1, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_HASH_STATE));
    // The value can be read again, also into a short buffer that only learns its size.
    EXPECT_EQ(Value(h), "a9993e364706816aba3e25717850c26c9cd0d89d");
    len = sizeof small;
    EXPECT_FALSE(CryptGetHashParam(h, HP_HASHVAL, small, &len, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_TRUE(CryptDestroyHash(h));
}

TEST_F(Crypt, DuplicateCarriesOnAlone) {
    HCRYPTHASH h = Make(CALG_MD5);
    ASSERT_TRUE(CryptHashData(h, reinterpret_cast<const BYTE*>("message "), 8, 0));
    HCRYPTHASH copy = 0;
    ASSERT_TRUE(CryptDuplicateHash(h, nullptr, 0, &copy));
    ASSERT_NE(copy, h);
    ASSERT_TRUE(CryptHashData(copy, reinterpret_cast<const BYTE*>("digest"), 6, 0));
    EXPECT_EQ(Value(copy), "f96b697d7cb7938d525a2f31aaf161d0");
    ASSERT_TRUE(CryptHashData(h, reinterpret_cast<const BYTE*>("digest"), 6, 0));
    EXPECT_EQ(Value(h), "f96b697d7cb7938d525a2f31aaf161d0");
    // A copy of a finished hash is finished too.
    HCRYPTHASH done = 0;
    ASSERT_TRUE(CryptDuplicateHash(h, nullptr, 0, &done));
    EXPECT_FALSE(CryptHashData(done, reinterpret_cast<const BYTE*>("x"), 1, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_HASH_STATE));
    EXPECT_EQ(Value(done), "f96b697d7cb7938d525a2f31aaf161d0");
    DWORD reserved = 0;
    HCRYPTHASH other = 0;
    EXPECT_FALSE(CryptDuplicateHash(h, &reserved, 0, &other));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    for (HCRYPTHASH x : {h, copy, done})
        EXPECT_TRUE(CryptDestroyHash(x));
}

TEST_F(Crypt, HashErrors) {
    HCRYPTHASH h = 0;
    struct Case {
        const char* what;
        HCRYPTPROV prov;
        ALG_ID alg;
        DWORD flags;
        HRESULT error;
    };
    HCRYPTPROV full = 0;
    ASSERT_TRUE(
        CryptAcquireContextA(&full, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    const Case cases[] = {
        {"unknown algorithm", prov, 0x8099, 0, NTE_BAD_ALGID},
        {"SHA-256 from the full type", full, CALG_SHA_256, 0, NTE_BAD_ALGID},
        {"no such provider", prov + full + 1000, CALG_MD5, 0, NTE_BAD_UID},
        {"unknown flag", prov, CALG_MD5, 0x40, NTE_BAD_FLAGS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(CryptCreateHash(c.prov, c.alg, 0, c.flags, &h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
    ASSERT_TRUE(CryptCreateHash(full, CALG_SHA1, 0, 0, &h));
    DWORD len = 4;
    BYTE buf[4];
    EXPECT_FALSE(CryptGetHashParam(h, 0x77, buf, &len, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_TYPE));
    EXPECT_TRUE(CryptDestroyHash(h));
    EXPECT_FALSE(CryptHashData(h, buf, 1, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_HASH));
    EXPECT_FALSE(CryptDestroyHash(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_HASH));
    // A hash whose provider was released is refused for its provider.
    ASSERT_TRUE(CryptCreateHash(full, CALG_MD5, 0, 0, &h));
    EXPECT_TRUE(CryptReleaseContext(full, 0));
    EXPECT_FALSE(CryptHashData(h, buf, 1, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_UID));
    EXPECT_TRUE(CryptDestroyHash(h));
    EXPECT_FALSE(CryptReleaseContext(full, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_UID));
    EXPECT_FALSE(CryptGenRandom(full, 4, buf));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_UID));
}

TEST(CryptProvider, AcquireChecksTypeNameAndFlags) {
    struct Case {
        const char* what;
        const char* container;
        const char* provider;
        DWORD type;
        DWORD flags;
        HRESULT error; // 0: succeeds
    };
    const Case cases[] = {
        {"full type", nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, 0},
        {"base provider", nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, 0},
        {"name in any case", nullptr, "microsoft enhanced rsa and aes cryptographic provider",
         PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT, 0},
        {"name of another type", nullptr, MS_ENH_RSA_AES_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT,
         NTE_PROV_TYPE_NO_MATCH},
        {"unknown name", nullptr, "No Such Provider", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT,
         NTE_KEYSET_NOT_DEF},
        {"type out of range", nullptr, nullptr, 1000, CRYPT_VERIFYCONTEXT, NTE_BAD_PROV_TYPE},
        {"type zero", nullptr, nullptr, 0, CRYPT_VERIFYCONTEXT, NTE_BAD_PROV_TYPE},
        {"type not offered", nullptr, nullptr, 13, CRYPT_VERIFYCONTEXT, NTE_PROV_TYPE_NOT_DEF},
        {"unknown flag", nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | 0x2, NTE_BAD_FLAGS},
        {"create and delete", "c", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET,
         NTE_BAD_FLAGS},
        {"container with verify", "c", nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, NTE_BAD_FLAGS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HCRYPTPROV h = 123;
        BOOL ok = CryptAcquireContextA(&h, c.container, c.provider, c.type, c.flags);
        if (c.error == 0) {
            ASSERT_TRUE(ok) << std::hex << GetLastError();
            EXPECT_NE(h, 0u);
            EXPECT_TRUE(CryptReleaseContext(h, 0));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
            EXPECT_EQ(h, 0u);
        }
    }
}

// Containers last as long as the process, hold no keys, and follow the keyset flags.
TEST(CryptProvider, ContainersAreMadeOpenedAndDeleted) {
    static int round = 0;
    const std::string name =
        "marvane-test-" + std::to_string(getpid()) + "-" + std::to_string(++round);
    for (DWORD scope : {DWORD{0}, DWORD{CRYPT_MACHINE_KEYSET}}) {
        HCRYPTPROV h = 0;
        EXPECT_FALSE(CryptAcquireContextA(&h, name.c_str(), nullptr, PROV_RSA_FULL, scope));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_KEYSET));
        ASSERT_TRUE(CryptAcquireContextA(&h, name.c_str(), nullptr, PROV_RSA_FULL,
                                         scope | CRYPT_NEWKEYSET));
        EXPECT_TRUE(CryptReleaseContext(h, 0));
        EXPECT_FALSE(
            CryptAcquireContextA(&h, name.c_str(), nullptr, PROV_RSA_AES, scope | CRYPT_NEWKEYSET));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_EXISTS));
        ASSERT_TRUE(CryptAcquireContextA(&h, name.c_str(), nullptr, PROV_RSA_AES, scope));
        BYTE b[4];
        EXPECT_TRUE(CryptGenRandom(h, sizeof b, b));
        EXPECT_TRUE(CryptReleaseContext(h, 0));
        h = 55;
        EXPECT_TRUE(CryptAcquireContextA(&h, name.c_str(), nullptr, PROV_RSA_FULL,
                                         scope | CRYPT_DELETEKEYSET));
        EXPECT_EQ(h, 0u);
        EXPECT_FALSE(CryptAcquireContextA(&h, name.c_str(), nullptr, PROV_RSA_FULL,
                                          scope | CRYPT_DELETEKEYSET));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_KEYSET));
        EXPECT_FALSE(CryptAcquireContextA(&h, name.c_str(), nullptr, PROV_RSA_FULL, scope));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_KEYSET));
    }
    // The user's container and the machine's of the same name are apart.
    HCRYPTPROV h = 0;
    ASSERT_TRUE(CryptAcquireContextA(&h, name.c_str(), nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    EXPECT_TRUE(CryptReleaseContext(h, 0));
    EXPECT_FALSE(
        CryptAcquireContextA(&h, name.c_str(), nullptr, PROV_RSA_FULL, CRYPT_MACHINE_KEYSET));
    EXPECT_TRUE(CryptAcquireContextA(&h, name.c_str(), nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
}

// The usual sequence of ported programs on the user's container: open, else make it.
TEST(CryptProvider, DefaultContainerOpenElseMake) {
    HCRYPTPROV h = 0;
    EXPECT_FALSE(CryptAcquireContextA(&h, nullptr, nullptr, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_KEYSET));
    ASSERT_TRUE(CryptAcquireContextA(&h, nullptr, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    EXPECT_TRUE(CryptReleaseContext(h, 0));
    ASSERT_TRUE(CryptAcquireContextA(&h, "", MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0));
    EXPECT_TRUE(CryptReleaseContext(h, 0));
    EXPECT_TRUE(CryptAcquireContextA(&h, nullptr, nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
}

TEST_F(Crypt, RandomBytesLookRandom) {
    EXPECT_TRUE(CryptGenRandom(prov, 0, nullptr));
    EXPECT_FALSE(CryptGenRandom(prov, 4, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    std::vector<BYTE> big(1 << 20, 0);
    ASSERT_TRUE(CryptGenRandom(prov, static_cast<DWORD>(big.size()), big.data()));
    size_t ones = 0;
    for (BYTE b : big)
        ones += std::bitset<8>(b).count();
    double share = static_cast<double>(ones) / (big.size() * 8.0);
    EXPECT_NEAR(share, 0.5, 0.002);
    std::vector<BYTE> a(32), b(32);
    ASSERT_TRUE(CryptGenRandom(prov, 32, a.data()));
    ASSERT_TRUE(CryptGenRandom(prov, 32, b.data()));
    EXPECT_NE(a, b);
}

// A generator state kept in the process would give a forked child the parent's next bytes.
TEST_F(Crypt, ForkedChildGetsOtherBytes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        BYTE bytes[32];
        int rc = CryptGenRandom(prov, sizeof bytes, bytes) &&
                         write(fds[1], bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)
                     ? 0
                     : 1;
        _exit(rc);
    }
    close(fds[1]);
    std::vector<BYTE> mine(32), theirs(32);
    ASSERT_TRUE(CryptGenRandom(prov, 32, mine.data()));
    ASSERT_EQ(read(fds[0], theirs.data(), theirs.size()), 32);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(mine, theirs);
}

// Every code of the cryptographic calls has its text.
TEST(CryptProvider, EveryCodeHasText) {
    std::ifstream in(MARVANE_SOURCE_DIR "/include/win32/wincrypt.h");
    ASSERT_TRUE(in);
    std::regex def(R"(#define (NTE_\w+) \(\(HRESULT\)0x([0-9A-F]+)L\))");
    std::string line;
    int seen = 0;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, def))
            continue;
        ++seen;
        char text[256] = "";
        DWORD code = static_cast<DWORD>(std::stoul(m[2], nullptr, 16));
        EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, text, sizeof text,
                                 nullptr),
                  0u)
            << m[1];
    }
    EXPECT_GT(seen, 10);
}
