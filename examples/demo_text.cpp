// Version record of the library and the text utilities at work.
#include "CUtil.h"
#include "demo_sections.h"
#include "win32/windows.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Prints what the version, resource and text calls return for fixed inputs, so their behaviour can
// be read off the console. The version part asks for the size first, then fills one block that
// later queries point into. The text part runs the CUtil helpers and the two free functions over
// short samples and prints each result beside its input.
void Run() {
    DWORD size = GetFileVersionInfoSizeA("kernel32", nullptr);
    std::vector<char> block(size);
    if (size != 0 && GetFileVersionInfoA("kernel32", 0, size, block.data())) {
        void* p;
        UINT len;
        // p is set to point into block rather than to a copy, so block must stay alive and
        // unresized while p is used.
        if (VerQueryValueA(block.data(), "\\", &p, &len)) {
            auto* fixed = static_cast<VS_FIXEDFILEINFO*>(p);
            // Each DWORD packs two numbers, the major one in the high word: 0x00020005 prints as
            // 2.5.
            std::printf("Version %u.%u.%u.%u\n", fixed->dwFileVersionMS >> 16,
                        fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
                        fixed->dwFileVersionLS & 0xFFFF);
        }
        for (const char* key : {"CompanyName", "FileDescription", "ProductName", "FileVersion"}) {
            std::string q = std::string("\\StringFileInfo\\040904b0\\") + key;
            if (VerQueryValueA(block.data(), q.c_str(), &p, &len))
                std::printf("  %-16s %s\n", key, static_cast<const char*>(p));
        }
    }
    HRSRC bmp = FindResourceA(GetModuleHandleA("kernel32"), MAKEINTRESOURCEA(129), RT_BITMAP);
    std::printf("Bitmap 129: %u bytes of DIB data\n",
                SizeofResource(GetModuleHandleA("kernel32"), bmp));

    const char* text = "Dossier été/Données/rapport.txt";
    std::printf("FindAfterPos(\"%s\", \"/\", 0) = %d\n", text, CUtil::FindAfterPos(text, "/", 0));
    // Each é takes two bytes in UTF-8, so the first slash is byte 13 and 14 is the byte right
    // after it.
    std::printf("FindAfterPos(..., \"/\", 14) = %d\n", CUtil::FindAfterPos(text, "/", 14));
    char copy[64];
    CUtil::ChaineTCharVersChar(text, copy);
    CUtil::ReplaceInString(copy, '/', '\\');
    std::printf("ReplaceInString / -> \\: %s\n", copy);
    wchar_t wide[64];
    CUtil::ChaineTCharVersWChar(text, wide);
    // In UTF-8 the text is 34 bytes but 31 characters.
    std::printf("wide characters: %zu (from %zu bytes)\n", wcslen(wide), std::string(text).size());
    for (const char* hex : {"1A", "ff", "123456789", "12G", "0x10"}) {
        unsigned long v;
        bool ok = ToHexa(hex, v);
        std::printf("ToHexa(%-10s) = %-5s 0x%lX\n", hex, ok ? "true" : "false", v);
    }
    for (const char* path : {"abc", "x\\abc", "C:\\dir\\"})
        std::printf("Calcul_CheckSum(%-10s, 0) = 0x%08lX\n", path, Calcul_CheckSum(path, 0));
}

} // namespace

MARVANE_DEMO_SECTION(10, "Version record and text utilities", Run);
