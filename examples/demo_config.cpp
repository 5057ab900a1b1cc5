// Configuration: settings read with defaults from an INI file, the companion log the trace leaves
// beside it, a configuration search, and a language module chosen by LANGID.
#include "CIni.h"
#include "CIntlApp.h"
#include "CSdkUtil2.h"
#include "demo_sections.h"
#include "framework/CWinApp.h"
#include "win32/windows.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reading in binary keeps the bytes as they are, then each carriage return is dropped, so "a\r\nb"
// becomes "a\nb". A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

// A last line without a line feed is still printed, and an empty text prints nothing.
void Indented(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        std::printf("    %s\n", line.c_str());
}

// The steps depend on their order: the settings are read before the trace is shown, because those
// reads fill it, and the language modules reuse the same INI file. Everything lives in one
// temporary directory that is deleted at the end.
void ShowConfig() {
    char templ[] = "/tmp/marvane-demo-config-XXXXXX";
    if (!mkdtemp(templ))
        return;
    std::string dir = templ;
    std::string ini = dir + "/viewer.ini";
    {
        // The block closes the stream, so the text is on disk before it is read back.
        std::ofstream out(ini, std::ios::binary);
        out << "; Viewer settings\r\n[Viewer]\r\nWidth = 1024\r\nZoom=1,5\r\nTitle=\"  Marvane "
               "viewer  \"\r\n"
               "\r\n[Colours]\r\nBack=0,64,128\r\n\r\n[INTL]\r\nLANGID=1036\r\n";
    }
    std::printf("INI file %s:\n", ini.c_str());
    Indented(Slurp(ini));

    // Calls that name no section work on Viewer, the one given here.
    CIni cfg(ini.c_str(), "Viewer");
    int width = 0, height = 0;
    double zoom = 0;
    bool grid = false;
    char title[260];
    // The returned flag separates a value found in the file from a default. Width is present and
    // gives 1024; Height has no entry, so 600 is used.
    bool w = cfg.Donne(&width, "Width", 800);
    bool h = cfg.Donne(&height, "Height", 600);
    bool z = cfg.Donne(&zoom, "Zoom", 1.0);
    bool g = cfg.Donne(&grid, "ShowGrid", true);
    cfg.Donne(title, "Title", "Untitled", "Viewer", ini.c_str());
    unsigned long back = 0;
    bool c = cfg.DonneCouleur(&back, "Back", 0xFFFFFF, "Colours");
    std::printf("Width=%d (%s), Height=%d (%s), Zoom=%g (%s), ShowGrid=%d (%s)\n", width,
                w ? "read" : "default", height, h ? "read" : "default", zoom,
                z ? "read" : "default", grid, g ? "read" : "default");
    std::printf("Title=\"%s\", Back colour=0x%06lX (%s)\n", title, back, c ? "read" : "default");

    COleDateTime now = COleDateTime::GetCurrentTime();
    cfg.Affecte(now, "LastRun", "Viewer");
    COleDateTime back_date;
    // An empty date serves as the default, so a failed read would show up in the printed line.
    cfg.Donne(back_date, "LastRun", COleDateTime());
    std::printf("LastRun written and read back in the user's locale: %s\n",
                static_cast<const char*>(back_date.Format()));

    std::printf("Companion trace %s/viewer_log.txt (values that differ from their defaults):\n",
                dir.c_str());
    Indented(Slurp(dir + "/viewer_log.txt"));

    // Where would setup.ini be found? The current folder, then the system folder.
    CSdkUtil2 search(const_cast<char*>((dir + "/").c_str()), true);
    // Starting with an empty string keeps the later printing valid when the search stores nothing.
    char where[600] = "";
    bool found = search.Build_SDK_Filename(where, const_cast<char*>("setup.ini"));
    std::printf("setup.ini %s at %s; diagnostic file Config.txt:\n", found ? "found" : "not found",
                where);
    Indented(Slurp(dir + "/Config.txt"));

    // Language modules: Res040C.dll and Res0409.dll beside the INI file.
    std::filesystem::copy_file(MARVANE_DEMO_LANG_040C, dir + "/Res040C.dll");
    // The hexadecimal part of the name is the LANGID: 1033 is 0x0409 and 1036 is 0x040C.
    std::filesystem::copy_file(MARVANE_DEMO_LANG_0409, dir + "/Res0409.dll");
    HINSTANCE previous = AfxGetResourceHandle();
    // 2060 (0x080C) and 1031 (0x0407) have no module of their own in the directory, so the printed
    // LANGID shows what was chosen for them.
    for (int langid : {1036, 2060, 1031}) {
        // The setting is written before the object that is to read it is built.
        cfg.Affecte(langid, "LANGID", "INTL");
        CIntlApp intl(ini.c_str());
        bool loaded = intl.ChargeDLLRessources((dir + "/Res").c_str());
        char text[128] = "";
        if (loaded)
            LoadStringA(AfxGetResourceHandle(), 1, text, sizeof text);
        std::printf("LANGID=%d: module Res%04X.dll %s: \"%s\"\n", langid, intl.Donne_LangID(),
                    loaded ? "loaded" : "missing", text);
        // Restoring the handle in each pass gives the next language the same starting point.
        AfxSetResourceHandle(previous);
    }
    std::filesystem::remove_all(dir);
}

} // namespace

MARVANE_DEMO_SECTION(40, "Configuration", ShowConfig);
