// The viewer's scripted tour, run as its own process on a fresh folder: each step's summary is
// checked against what the test works out itself from the pictures and the protocol.
#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

Rect ParseRect(const std::string& s) {
    Rect r;
    EXPECT_EQ(std::sscanf(s.c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom), 4) << s;
    return r;
}

std::ostream& operator<<(std::ostream& o, const Rect& r) {
    return o << r.left << "," << r.top << "," << r.right << "," << r.bottom;
}

// One summary line: "step <n> <name>: key=value key="quoted value" ...".
struct Step {
    std::string name;
    std::map<std::string, std::string> values;
};

std::vector<Step> ParseSteps(const std::string& out) {
    std::vector<Step> steps;
    std::istringstream in(out);
    std::string line;
    const std::regex head(R"(^step \d+ ([a-z0-9_-]+): (.*)$)");
    const std::regex pair(R"re(([a-z_]+)=("([^"]*)"|[^ ]*))re");
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, head))
            continue;
        Step s{m[1], {}};
        std::string rest = m[2];
        for (std::sregex_iterator it(rest.begin(), rest.end(), pair), end; it != end; ++it)
            s.values[(*it)[1]] = (*it)[3].matched ? (*it)[3].str() : (*it)[2].str();
        steps.push_back(std::move(s));
    }
    return steps;
}

// The tour, run once for all the checks of this program.
class Viewer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new marvane_test::TempDir;
        s_out->clear();
        const std::string& d = s_dir->path();
        for (const char* sub : {"config", "desktop", "documents", "home", "tour"})
            fs::create_directories(d + "/" + sub);
        std::string cmd = "cd '" + d + "' && MARVANE_WINDOWS_DIR='" + d +
                          "/config' MARVANE_DESKTOP='" + d + "/desktop' MARVANE_PERSONAL='" + d +
                          "/documents' HOME='" + d + "/home' '" MARVANE_VIEWER_FILE "' --tour '" +
                          d + "/tour' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            s_out->append(buf, n);
        int status = pclose(p);
        s_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        *s_steps = ParseSteps(*s_out);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    static const Step& Find(const std::string& name) {
        for (const Step& s : *s_steps)
            if (s.name == name)
                return s;
        static const Step none;
        ADD_FAILURE() << "no step " << name << " in:\n" << *s_out;
        return none;
    }
    static std::string Dir(const std::string& sub) { return s_dir->path() + "/" + sub; }

    static inline marvane_test::TempDir* s_dir = nullptr;
    static inline std::string* s_out = new std::string;
    static inline std::vector<Step>* s_steps = new std::vector<Step>;
    static inline int s_status = -1;
};

// Files of the picture extensions in a folder, and below it when recursive.
int CountPictures(const std::string& folder, bool recursive) {
    int n = 0;
    auto count = [&](const fs::directory_entry& e) {
        if (!e.is_regular_file())
            return;
        std::string ext = e.path().extension().string();
        for (char& c : ext)
            c = char(std::toupper((unsigned char)c));
        for (const char* x : {".BMP", ".JPG", ".JPEG", ".PNG", ".TIF", ".TIFF", ".GIF"})
            n += ext == x;
    };
    if (recursive)
        for (const auto& e : fs::recursive_directory_iterator(folder))
            count(e);
    else
        for (const auto& e : fs::directory_iterator(folder))
            count(e);
    return n;
}

// The picture fitted with its proportions in the image button's area less two pixels a side.
Rect Fit(int w, int h, Rect zone) {
    Rect r{zone.left + 2, zone.top + 2, zone.right - 2, zone.bottom - 2};
    int W = r.right - r.left, H = r.bottom - r.top;
    double ratio = double(w) / h;
    int hh = int(W / ratio), ww = W;
    if (hh > H) {
        hh = H;
        ww = int(ratio * H);
    }
    int left = r.left + (W - ww) / 2, top = r.top + (H - hh) / 2;
    return Rect{left, top, left + ww, top + hh};
}

// Width and height from a PNG file's header; 0 when it is not one.
std::pair<int, int> PngSize(const std::string& path) {
    std::string b = marvane_test::ReadFile(path);
    if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return {0, 0};
    auto be = [&](size_t at) {
        return int((unsigned char)b[at]) << 24 | int((unsigned char)b[at + 1]) << 16 |
               int((unsigned char)b[at + 2]) << 8 | int((unsigned char)b[at + 3]);
    };
    return {be(16), be(20)};
}

TEST_F(Viewer, RunsToTheEnd) {
    EXPECT_EQ(s_status, 0) << *s_out;
    EXPECT_NE(s_out->find("tour pictures saved in " + Dir("tour")), std::string::npos) << *s_out;
    ASSERT_GE(s_steps->size(), 12u) << *s_out;
    for (const Step& s : *s_steps) {
        auto [w, h] = PngSize(Dir("tour") + "/" + s.values.at("picture"));
        EXPECT_GT(w, 200) << s.name;
        EXPECT_GT(h, 150) << s.name;
    }
}

TEST_F(Viewer, FoundCounts) {
    const std::string pictures = Dir("tour") + "/pictures";
    EXPECT_EQ(Find("folder").values.at("found"), std::to_string(CountPictures(pictures, false)));
    EXPECT_EQ(Find("subfolders").values.at("found"), std::to_string(CountPictures(pictures, true)));
    EXPECT_NE(Find("folder").values.at("tooltip").find("pictures in"), std::string::npos);
}

TEST_F(Viewer, FittedPictures) {
    struct Want {
        const char* step;
        const char* rows; // null for the broken file
    } wants[] = {{"picture-a_meadow", "bottom-up"}, {"picture-b_harbour", "top-down"},
                 {"picture-c_orchard", "top-down"}, {"picture-d_dunes", "bottom-up"},
                 {"picture-e_evening", "top-down"}, {"picture-f_broken", nullptr},
                 {"picture-g_valley", "top-down"}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.step);
        const Step& s = Find(w.step);
        if (!w.rows) {
            EXPECT_EQ(s.values.count("broken"), 1u);
            EXPECT_NE(s.values.at("status").find("cannot be decoded"), std::string::npos);
            continue;
        }
        int pw = 0, ph = 0;
        ASSERT_EQ(std::sscanf(s.values.at("size").c_str(), "%dx%d", &pw, &ph), 2);
        EXPECT_EQ(s.values.at("rows"), w.rows);
        EXPECT_EQ(ParseRect(s.values.at("fit")), Fit(pw, ph, ParseRect(s.values.at("zone"))));
    }
}

TEST_F(Viewer, MarkerFollowsTheDrag) {
    const Step& s = Find("marker");
    Rect before = ParseRect(s.values.at("before")), after = ParseRect(s.values.at("after"));
    Rect fit = ParseRect(s.values.at("fit"));
    int dx = 0, dy = 0;
    ASSERT_EQ(std::sscanf(s.values.at("drag").c_str(), "%d,%d", &dx, &dy), 2);
    EXPECT_EQ(after,
              (Rect{before.left + dx, before.top + dy, before.right + dx, before.bottom + dy}));
    EXPECT_GE(after.left, fit.left);
    EXPECT_LE(after.right, fit.right);
    // The row under the marker's centre, in the harbour picture's own rows.
    int pw = 0, ph = 0;
    std::sscanf(Find("picture-b_harbour").values.at("size").c_str(), "%dx%d", &pw, &ph);
    int row = ((after.top + after.bottom) / 2 - fit.top) * ph / (fit.bottom - fit.top);
    EXPECT_EQ(s.values.at("row"), std::to_string(row));
    EXPECT_NE(s.values.at("status").find("Row " + std::to_string(row) + ":"), std::string::npos);
}

TEST_F(Viewer, InstrumentReplies) {
    unsigned sum = 0;
    for (unsigned char c : std::string("MEAS?"))
        sum += c;
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X", sum & 0xFF);
    EXPECT_NE(Find("port").values.at("dialog").find("COM7"), std::string::npos);
    EXPECT_EQ(Find("measure").values.at("reply"), std::string("OK 12.48 V n=1 ") + hex);
    EXPECT_EQ(Find("measure-again").values.at("reply"), std::string("OK 12.48 V n=2 ") + hex);
}

TEST_F(Viewer, FrenchTexts) {
    const Step& s = Find("french");
    EXPECT_EQ(s.values.at("langid"), "1036");
    EXPECT_EQ(s.values.at("caption"), "Visionneuse d'images");
    EXPECT_NE(s.values.at("status").find("moyenne"), std::string::npos);
    // The shortcuts then carry the French name.
    EXPECT_TRUE(fs::exists(Dir("desktop") + "/Visionneuse d'images.lnk"));
    EXPECT_TRUE(fs::exists(Dir("desktop") + "/Visionneuse d'images.desktop"));
}

TEST_F(Viewer, SettingsKept) {
    std::string ini = marvane_test::ReadFile(Dir("config") + "/Marvane/Viewer.ini");
    EXPECT_NE(ini.find("LANGID=1036"), std::string::npos) << ini;
    EXPECT_NE(ini.find("PORT=COM7"), std::string::npos) << ini;
    EXPECT_NE(ini.find("RECURSIVE=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("WINDOW_X="), std::string::npos) << ini;
    std::string log = marvane_test::ReadFile(Dir("config") + "/Marvane/viewer.log");
    EXPECT_NE(log.find("7 pictures found\r\n"), std::string::npos) << log;
}

} // namespace
