// The framework's drop target and data object with files dropped on a real window.
#include "afxole.h"
#include "empty_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using marvane_test::EmptyData;

class Recorder : public COleDropTarget {
public:
    explicit Recorder(DROPEFFECT answer, bool take = true) : m_answer(answer), m_take(take) {}
    DROPEFFECT OnDragEnter(CWnd* w, COleDataObject* data, DWORD keys, CPoint pt) override {
        log.push_back("enter " + std::to_string(pt.x) + "," + std::to_string(pt.y) + " " +
                      std::to_string(keys) + (w && w->m_hWnd == window ? " here" : " elsewhere"));
        hdrop = data->IsDataAvailable(CF_HDROP);
        text = data->IsDataAvailable(CF_TEXT);
        return m_answer;
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint pt) override {
        log.push_back("drop " + std::to_string(pt.x) + "," + std::to_string(pt.y) + " " +
                      std::to_string(effect));
        HGLOBAL h = data->GetGlobalData(CF_HDROP);
        if (h) {
            UINT n = DragQueryFileA((HDROP)h, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < n; ++i) {
                char name[MAX_PATH];
                DragQueryFileA((HDROP)h, i, name, sizeof name);
                names.push_back(name);
            }
            GlobalFree(h);
        }
        return m_take;
    }
    void OnDragLeave(CWnd*) override { log.push_back("leave"); }

    HWND window = nullptr;
    std::vector<std::string> log, names;
    bool hdrop = false, text = true;

private:
    DROPEFFECT m_answer;
    bool m_take;
};

struct OleDrop : ::testing::Test {
    OleDrop() {
        OleInitialize(nullptr);
        LPCSTR cls = AfxRegisterWndClass(0, nullptr, (HBRUSH)GetStockObject(WHITE_BRUSH));
        EXPECT_TRUE(wnd.CreateEx(0, cls, "target", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100,
                                 nullptr, nullptr));
    }
    ~OleDrop() override {
        wnd.DestroyWindow();
        OleUninitialize();
    }
    CWnd wnd;
};

const char* const kFiles[] = {"/tmp/first.txt", "/srv/second file.png"};

} // namespace

TEST_F(OleDrop, TargetGetsClientPointsAndTheFiles) {
    Recorder target(DROPEFFECT_COPY);
    target.window = wnd.m_hWnd;
    ASSERT_TRUE(target.Register(&wnd));
    EXPECT_FALSE(target.Register(&wnd)); // once
    ASSERT_TRUE(MarvaneInjectDropFiles(130, 150, kFiles, 2));
    MarvanePumpMessages();
    EXPECT_EQ(target.log, (std::vector<std::string>{"enter 30,50 1 here", "drop 30,50 1"}));
    EXPECT_EQ(target.names, (std::vector<std::string>{kFiles[0], kFiles[1]}));
    EXPECT_TRUE(target.hdrop);
    EXPECT_FALSE(target.text);
}

TEST_F(OleDrop, RefusalLeavesAndRevokingEndsTheDrops) {
    {
        Recorder target(DROPEFFECT_NONE);
        ASSERT_TRUE(target.Register(&wnd));
        ASSERT_TRUE(MarvaneInjectDropFiles(150, 120, kFiles, 1));
        MarvanePumpMessages();
        EXPECT_EQ(target.log.size(), 2u);
        EXPECT_EQ(target.log.back(), "leave");
        EXPECT_TRUE(target.names.empty());
    } // the destructor revokes
    EXPECT_FALSE(MarvaneInjectDropFiles(150, 120, kFiles, 1));
    Recorder again(DROPEFFECT_LINK);
    EXPECT_TRUE(again.Register(&wnd));
    again.Revoke();
    EXPECT_FALSE(MarvaneInjectDropFiles(150, 120, kFiles, 1));
}

namespace {

// A source that drops as soon as it is asked (no button held).
struct InstantSource final : IDropSource {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD keys) override {
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

} // namespace

TEST_F(OleDrop, EffectOfTheDropIsWhatOnDropTook) {
    struct Case {
        DROPEFFECT answer;
        bool take;
        DWORD effect;
    } cases[] = {{DROPEFFECT_COPY, true, DROPEFFECT_COPY},
                 {DROPEFFECT_COPY | DROPEFFECT_LINK, true, DROPEFFECT_COPY}, // masked
                 {DROPEFFECT_COPY, false, DROPEFFECT_NONE}};
    for (const Case& c : cases) {
        Recorder target(c.answer, c.take);
        target.window = wnd.m_hWnd;
        ASSERT_TRUE(target.Register(&wnd));
        MarvaneInjectMouseMove(120, 130);
        MarvanePumpMessages();
        InstantSource src;
        EmptyData data;
        DWORD effect = 0xFF;
        EXPECT_EQ(DoDragDrop(&data, &src, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect),
                  DRAGDROP_S_DROP);
        EXPECT_EQ(effect, c.effect) << c.answer << " " << c.take;
        EXPECT_EQ(target.log, (std::vector<std::string>{"enter 20,30 0 here", "drop 20,30 1"}));
    }
}

TEST(OleDropInit, RegisterNeedsOle) {
    LPCSTR cls = AfxRegisterWndClass(0);
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, cls, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    Recorder target(DROPEFFECT_COPY);
    EXPECT_FALSE(target.Register(&w));
    EXPECT_FALSE(target.Register(nullptr));
    w.DestroyWindow();
}
