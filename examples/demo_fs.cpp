// File system: drives, a generated folder of pictures searched, sorted, copied and deleted.
#include "demo_sections.h"

#include "CLecteur.h"
#include "CRepertoire.h"

#include "win32/windows.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A small uncompressed 24-bit picture of w x h pixels in a gradient.
void WriteBmp(const std::string& path, int w, int h) {
    // Rows of a BMP are padded to a multiple of 4 bytes: for w = 2, 6 bytes become (6 + 3) & ~3 =
    // 8.
    int row = (w * 3 + 3) & ~3;
    // 54 is the 14-byte file header plus the 40-byte info header. A picture of 40 x 30 takes 54 +
    // 120 * 30 = 3654 bytes.
    uint32_t size = 54 + static_cast<uint32_t>(row * h);
    std::vector<uint8_t> b(size, 0);
    // Writes the low byte first, as the format demands, whatever the byte order of the machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // A positive height means that rows are stored from the bottom up, so y = 0 below is the
    // lowest line of the picture.
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    put32(34, static_cast<uint32_t>(row * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b[54 + static_cast<size_t>(y * row + x * 3)];
            // Bytes go in the order blue, green, red. Blue grows from 0 at the left to 255 at the
            // right edge and green does so from row to row; a size of 1 divides by 1 instead of 0.
            p[0] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
            p[1] = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
            p[2] = 128;
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), size);
}

// Prints the results that r holds at the moment, so it has to follow the search it is meant to
// show.
void ListFiles(CRepertoire& r, const char* title) {
    std::printf("  %s:\n", title);
    for (int i = 0; i < r.Donne_NbElementsTrouves(); ++i) {
        CFichier* f = r.Donne_pFichierTrouve(i);
        char name[MAX_PATH];
        f->Donne_NomFichier(name);
        std::printf("    %-14s %6lu bytes\n", name, f->Donne_Taille());
    }
}

void ShowFileSystem() {
    char drives[128];
    GetLogicalDriveStringsA(sizeof drives, drives);
    std::printf("drives:");
    // The names stand one after another, each closed by a null, and an empty one ends the list.
    for (const char* d = drives; *d; d += std::strlen(d) + 1)
        std::printf(" %s", d);
    std::printf("\n");
    // Indexed directly by the drive type, so the order must follow the GetDriveType values from 0,
    // unknown, to 6, RAM disk.
    const char* types[] = {"unknown", "no root", "removable", "fixed",
                           "network", "CD-ROM",  "RAM disk"};
    CLecteur c("C:\\");
    ULARGE_INTEGER freeBytes{}, total{};
    unsigned long serial = 0;
    c.Donne_EspaceLibre(freeBytes);
    c.Donne_EspaceTotal(total);
    c.Donne_InfoSupport(&serial);
    std::printf("C: is %s, %.1f of %.1f GiB free, serial %08lX\n", types[c.Donne_TypeLecteur()],
                freeBytes.QuadPart / 1073741824.0, total.QuadPart / 1073741824.0, serial);

    std::string base = (std::filesystem::temp_directory_path() / "marvane-demo-fs-XXXXXX").string();
    if (!mkdtemp(base.data()))
        return;
    std::string pics = base + "/pictures";
    struct Pic {
        const char* rel;
        int w, h;
    };
    // Sizes and depths are mixed to give the searches something to tell apart. Harbour.bmp and
    // boat.bmp both come to 822 bytes, a tie when sorting by size.
    const Pic all[] = {{"sunset.bmp", 40, 30},        {"Harbour.bmp", 16, 16},
                       {"2024/beach.bmp", 64, 48},    {"2024/dunes.bmp", 8, 8},
                       {"2024/trip/boat.bmp", 32, 8}, {"notes/todo.bmp", 2, 2}};
    for (const Pic& p : all) {
        std::filesystem::create_directories(
            std::filesystem::path(pics + "/" + p.rel).parent_path());
        WriteBmp(pics + "/" + p.rel, p.w, p.h);
    }
    // The two text files separate the "*.*" search from the picture searches: the tree holds 8
    // files, of which 6 are pictures.
    std::ofstream(pics + "/readme.txt") << "not a picture\n";
    std::ofstream(pics + "/2024/list.csv") << "beach,dunes\n";

    CRepertoire dossier(pics.c_str());
    // The top folder holds two bitmaps, 3654 and 822 bytes, together 4476.
    dossier.RechercheFichiers("*.bmp", false, Tri_Nom);
    std::printf("top folder: %d pictures, %ld bytes, checksum %08lX\n",
                dossier.Donne_NbElementsTrouves(), dossier.Donne_TailleTotaleRecherche(),
                dossier.Donne_CheckSumRecherche());
    dossier.RechercheImages(true, Tri_Nom);
    std::printf("image search (BMP;JPG;JPEG;PNG;TIF;TIFF;GIF): %d files, %ld bytes\n",
                dossier.Donne_NbElementsTrouves(), dossier.Donne_TailleTotaleRecherche());
    ListFiles(dossier, "by name");
    dossier.RechercheFichiers("*.*", true, Tri_Taille);
    std::printf("whole tree: %d files, %ld bytes, checksum %08lX\n",
                dossier.Donne_NbElementsTrouves(), dossier.Donne_TailleTotaleRecherche(),
                dossier.Donne_CheckSumRecherche());
    ListFiles(dossier, "by size");
    dossier.RechercheRepertoiresImages("*", true, Tri_Nom);
    std::printf("  folders holding pictures:\n");
    // Adding pics.size() + 1 to the full name skips the base path and its slash, so
    // .../pictures/2024/trip prints as 2024/trip. This holds for paths below pics.
    for (int i = 0; i < dossier.Donne_NbElementsTrouves(); ++i)
        std::printf("    %s\n",
                    dossier.Donne_pRepertoireTrouve(i)->Donne_NomComplet() + pics.size() + 1);

    CRepertoire copie((base + "/copy").c_str());
    dossier.CopieRepertoire(copie, "*.bmp", true);
    // Searches the copy for all files although only "*.bmp" was copied, so a stray text file would
    // show in the count. The six pictures come to 14884 bytes.
    copie.RechercheFichiers("*.*", true, Tri_Nom);
    std::printf("copy of the pictures: %d files, %ld bytes, checksum %08lX\n",
                copie.Donne_NbElementsTrouves(), copie.Donne_TailleTotaleRecherche(),
                copie.Donne_CheckSumRecherche());
    ListFiles(copie, "by name");
    bool same = CFichier::Comparer((pics + "/2024/beach.bmp").c_str(),
                                   (base + "/copy/2024/beach.bmp").c_str());
    std::printf("beach.bmp identical after the copy: %s\n", same ? "yes" : "no");
    // Comes last because pictures and copy both lie under base and are removed with it.
    CRepertoire racine(base.c_str());
    std::printf("temporary tree deleted: %s\n", racine.EffaceRepertoire() ? "yes" : "no");
}

} // namespace

MARVANE_DEMO_SECTION(30, "File system", ShowFileSystem);
