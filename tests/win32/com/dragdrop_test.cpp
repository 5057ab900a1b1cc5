// Drag and drop inside the process: registration, the drag loop driven by injected input, and
// files dropped on registered windows.
#include "win32/windows.h"
#include "popup_window.h"

#include "empty_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using marvane_test::EmptyData;

std::string Keys(DWORD k) {
    std::string s;
    if (k & MK_LBUTTON)
        s += "L";
    if (k & MK_RBUTTON)
        s += "R";
    if (k & MK_SHIFT)
        s += "S";
    if (k & MK_CONTROL)
        s += "C";
    if (k & MK_ALT)
        s += "A";
    return s.empty() ? "-" : s;
}

// A drop target that writes down what it is told and answers with a fixed effect.
class Target final : public IDropTarget {
public:
    Target(std::string name, std::vector<std::string>* log, DWORD answer)
        : m_name(std::move(name)), m_log(log), m_answer(answer) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt,
                                        DWORD* effect) override {
        Note("enter", keys, pt, *effect);
        lastData = data;
        *effect = m_answer;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
        Note("over", keys, pt, *effect);
        *effect = m_answer;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        m_log->push_back(m_name + " leave");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt,
                                   DWORD* effect) override {
        Note("drop", keys, pt, *effect);
        if (onDrop)
            onDrop(data);
        *effect = m_answer;
        return S_OK;
    }

    ULONG refs = 1;
    IDataObject* lastData = nullptr;
    std::function<void(IDataObject*)> onDrop;

private:
    void Note(const char* what, DWORD keys, POINTL pt, DWORD offered) {
        m_log->push_back(m_name + " " + what + " " + Keys(keys) + " " + std::to_string(pt.x) + "," +
                         std::to_string(pt.y) + " " + std::to_string(offered));
    }
    std::string m_name;
    std::vector<std::string>* m_log;
    DWORD m_answer;
};

// The usual source: Esc cancels, releasing the left button drops.
class Source final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
        queries.push_back(std::string(escape ? "esc " : "") + Keys(keys));
        if (escape)
            return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
        feedback.push_back(effect);
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
    ULONG refs = 1;
    std::vector<std::string> queries;
    std::vector<DWORD> feedback;
};

// Runs one input step each time the loop in progress dispatches its message.
class Script {
public:
    Script() {
        m_wnd = marvane_test::PopupWindow("DragScript", Proc, 0, 0);
        SetWindowLongPtrA(m_wnd, GWLP_USERDATA, (LONG_PTR)this);
    }
    ~Script() {
        DestroyWindow(m_wnd);
        UnregisterClassA("DragScript", nullptr);
    }
    void Start(std::vector<std::function<void()>> steps) {
        m_steps = std::move(steps);
        m_next = 0;
        PostMessageA(m_wnd, WM_APP, 0, 0);
    }
    size_t done() const { return m_next; }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto* self = (Script*)GetWindowLongPtrA(h, GWLP_USERDATA);
        if (m == WM_APP && self && self->m_next < self->m_steps.size()) {
            self->m_steps[self->m_next++]();
            PostMessageA(h, WM_APP, 0, 0);
            return 0;
        }
        return DefWindowProcA(h, m, w, l);
    }
    HWND m_wnd;
    std::vector<std::function<void()>> m_steps;
    size_t m_next = 0;
};

class DragDrop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "DragPane";
        RegisterClassA(&wc);
        source = Pane(0, 0);
        left = Pane(200, 0);
        right = Pane(400, 0);
        child = CreateWindowExA(0, "DragPane", "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 40, right,
                                nullptr, nullptr, nullptr);
        SetActiveWindow(source);
        SetFocus(source);
        Press();
    }
    // The drag starts with the left button held on the source.
    void Press() {
        MarvaneInjectMouseMove(50, 50);
        MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
        MarvanePumpMessages();
    }
    void ReleaseKeys() {
        if (GetKeyState(VK_LBUTTON) < 0)
            MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
        for (UINT vk : {VK_CONTROL, VK_ESCAPE})
            if (GetKeyState(vk) < 0)
                MarvaneInjectKey(vk, FALSE);
        MarvanePumpMessages();
    }
    void TearDown() override {
        ReleaseKeys();
        for (HWND h : {source, left, right})
            DestroyWindow(h);
        UnregisterClassA("DragPane", nullptr);
        OleUninitialize();
    }
    static HWND Pane(int x, int y) {
        HWND h = CreateWindowExA(0, "DragPane", "", WS_POPUP | WS_VISIBLE, x, y, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        return h;
    }
    HWND source{}, left{}, right{}, child{};
};

std::function<void()> Move(int x, int y) {
    return [=] { MarvaneInjectMouseMove(x, y); };
}
std::function<void()> Release() {
    return [] { MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE); };
}
std::function<void()> Key(UINT vk, bool down) {
    return [=] { MarvaneInjectKey(vk, down); };
}

struct LoopCase {
    const char* name;
    std::vector<std::function<void()>> steps;
    DWORD leftAnswer;
    DWORD okEffects;
    HRESULT result;
    DWORD effect; // when the result is a drop
    std::vector<std::string> log;
};

} // namespace

TEST_F(DragDrop, LoopFollowsThePointerOverTargets) {
    constexpr DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    const LoopCase cases[] = {
        {"drop copies",
         {Move(250, 50), Move(260, 60), Release()},
         DROPEFFECT_COPY,
         all,
         DRAGDROP_S_DROP,
         DROPEFFECT_COPY,
         {"left enter L 250,50 7", "left over L 260,60 7", "left drop - 260,60 7"}},
        {"answer masked by what the source allows",
         {Move(250, 50), Release()},
         all,
         DROPEFFECT_MOVE,
         DRAGDROP_S_DROP,
         DROPEFFECT_MOVE,
         {"left enter L 250,50 2", "left drop - 250,50 2"}},
        {"refused drop leaves and cancels",
         {Move(250, 50), Release()},
         DROPEFFECT_NONE,
         all,
         DRAGDROP_S_CANCEL,
         0,
         {"left enter L 250,50 7", "left leave"}},
        {"escape cancels",
         {Move(250, 50), Key(VK_ESCAPE, true)},
         DROPEFFECT_COPY,
         all,
         DRAGDROP_S_CANCEL,
         0,
         {"left enter L 250,50 7", "left leave"}},
        {"from one target to another, through a child",
         {Move(250, 50), Move(150, 50), Move(420, 20), Move(430, 30), Release()},
         DROPEFFECT_COPY,
         all,
         DRAGDROP_S_DROP,
         DROPEFFECT_LINK,
         {"left enter L 250,50 7", "left leave", "right enter L 420,20 7", "right over L 430,30 7",
          "right drop - 430,30 7"}},
        {"control key reaches the target",
         {Move(250, 50), Key(VK_CONTROL, true), Move(251, 50), Release()},
         DROPEFFECT_COPY,
         all,
         DRAGDROP_S_DROP,
         DROPEFFECT_COPY,
         {"left enter L 250,50 7", "left over LC 250,50 7", "left over LC 251,50 7",
          "left drop C 251,50 7"}},
        {"released over no target",
         {Move(150, 50), Release()},
         DROPEFFECT_COPY,
         all,
         DRAGDROP_S_CANCEL,
         0,
         {}},
    };
    bool first = true;
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first)
            Press();
        first = false;
        std::vector<std::string> log;
        Target l("left", &log, c.leftAnswer), r("right", &log, DROPEFFECT_LINK);
        ASSERT_EQ(RegisterDragDrop(left, &l), S_OK);
        ASSERT_EQ(RegisterDragDrop(right, &r), S_OK);
        EmptyData data;
        Source src;
        Script script;
        script.Start(c.steps);
        DWORD effect = 0xDEAD;
        HRESULT hr = DoDragDrop(&data, &src, c.okEffects, &effect);
        EXPECT_EQ(hr, c.result);
        EXPECT_EQ(effect, c.result == DRAGDROP_S_DROP ? c.effect : 0xDEADu); // kept on cancel
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(script.done(), c.steps.size()); // the loop ended with the last step
        EXPECT_NE(GetCapture(), source);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(l.lastData, log.empty() ? nullptr : static_cast<IDataObject*>(&data));
        // the source and the data are referenced only during the loop
        EXPECT_EQ(src.refs, 1u);
        EXPECT_EQ(data.refs, 1u);
        EXPECT_EQ(RevokeDragDrop(left), S_OK);
        EXPECT_EQ(RevokeDragDrop(right), S_OK);
        EXPECT_EQ(l.refs, 1u);
        EXPECT_EQ(r.refs, 1u);
        ReleaseKeys();
    }
}

TEST_F(DragDrop, SourceIsAskedAtEachChangeOfKeysAndGetsFeedback) {
    std::vector<std::string> log;
    Target l("left", &log, DROPEFFECT_MOVE);
    ASSERT_EQ(RegisterDragDrop(left, &l), S_OK);
    EmptyData data;
    Source src;
    Script script;
    script.Start({Move(120, 50), Move(250, 50), Key(VK_SHIFT, true), Key(VK_SHIFT, false),
                  Move(150, 50), Move(260, 50), Release()});
    DWORD effect = 0;
    EXPECT_EQ(DoDragDrop(&data, &src, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_MOVE);
    // at the start, Shift down, Shift up, the release; moves alone do not ask
    EXPECT_EQ(src.queries, (std::vector<std::string>{"L", "LS", "L", "-"}));
    // enter, two key changes, leave, enter again
    EXPECT_EQ(src.feedback, (std::vector<DWORD>{DROPEFFECT_MOVE, DROPEFFECT_MOVE, DROPEFFECT_MOVE,
                                                DROPEFFECT_NONE, DROPEFFECT_MOVE}));
    RevokeDragDrop(left);
}

TEST_F(DragDrop, ArgumentsAreChecked) {
    Source src;
    EmptyData data;
    DWORD effect;
    EXPECT_EQ(DoDragDrop(nullptr, &src, DROPEFFECT_COPY, &effect), E_INVALIDARG);
    EXPECT_EQ(DoDragDrop(&data, nullptr, DROPEFFECT_COPY, &effect), E_INVALIDARG);
    EXPECT_EQ(DoDragDrop(&data, &src, DROPEFFECT_COPY, nullptr), E_INVALIDARG);
    EXPECT_TRUE(src.queries.empty());
}

TEST_F(DragDrop, RegistrationErrors) {
    std::vector<std::string> log;
    Target t("t", &log, DROPEFFECT_COPY);
    EXPECT_EQ(RegisterDragDrop(left, nullptr), E_INVALIDARG);
    EXPECT_EQ(RegisterDragDrop((HWND)(UINT_PTR)0x7FFF0001, &t), DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(RevokeDragDrop(left), DRAGDROP_E_NOTREGISTERED);
    ASSERT_EQ(RegisterDragDrop(left, &t), S_OK);
    EXPECT_EQ(t.refs, 2u);
    EXPECT_EQ(RegisterDragDrop(left, &t), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(t.refs, 2u);
    EXPECT_EQ(RevokeDragDrop(left), S_OK);
    EXPECT_EQ(t.refs, 1u);
    EXPECT_EQ(RevokeDragDrop(left), DRAGDROP_E_NOTREGISTERED);
}

TEST(DragDropInit, RegistrationNeedsOleOnTheThread) {
    HRESULT plain = S_OK, com = S_OK, ole = S_OK;
    std::thread([&] {
        HWND h = marvane_test::PopupWindow("DragInitPane", DefWindowProcA, 10, 10);
        std::vector<std::string> log;
        Target t("t", &log, 0);
        plain = RegisterDragDrop(h, &t);
        CoInitialize(nullptr); // COM alone is not enough
        com = RegisterDragDrop(h, &t);
        OleInitialize(nullptr);
        ole = RegisterDragDrop(h, &t);
        RevokeDragDrop(h);
        OleUninitialize();
        CoUninitialize();
        EXPECT_EQ(RegisterDragDrop(h, &t), E_OUTOFMEMORY);
        DestroyWindow(h);
        UnregisterClassA("DragInitPane", nullptr);
    }).join();
    EXPECT_EQ(plain, E_OUTOFMEMORY);
    EXPECT_EQ(com, E_OUTOFMEMORY);
    EXPECT_EQ(ole, S_OK);
}

namespace {

std::vector<std::string> DroppedNames(IDataObject* data) {
    std::vector<std::string> names;
    FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    if (data->GetData(&f, &m) != S_OK)
        return {"no data"};
    HDROP drop = (HDROP)m.hGlobal;
    UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        char name[260];
        DragQueryFileA(drop, i, name, sizeof name);
        names.push_back(name);
    }
    ReleaseStgMedium(&m);
    return names;
}

} // namespace

TEST_F(DragDrop, DroppedFilesReachARegisteredTarget) {
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    MarvanePumpMessages();
    std::vector<std::string> log;
    Target t("files", &log, DROPEFFECT_COPY);
    std::vector<std::string> names;
    t.onDrop = [&](IDataObject* data) {
        names = DroppedNames(data);
        // what else the object says of itself
        FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        EXPECT_EQ(data->QueryGetData(&text), DV_E_FORMATETC);
        FORMATETC file{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_FILE};
        EXPECT_EQ(data->QueryGetData(&file), DV_E_TYMED);
        IEnumFORMATETC* e = nullptr;
        ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &e), S_OK);
        FORMATETC got[2];
        ULONG n = 0;
        EXPECT_EQ(e->Next(2, got, &n), S_FALSE);
        EXPECT_EQ(n, 1u);
        EXPECT_EQ(got[0].cfFormat, CF_HDROP);
        EXPECT_EQ(got[0].tymed, (DWORD)TYMED_HGLOBAL);
        EXPECT_EQ(e->Next(1, got, nullptr), S_FALSE);
        e->Reset();
        EXPECT_EQ(e->Next(1, got, nullptr), S_OK);
        e->Release();
    };
    ASSERT_EQ(RegisterDragDrop(right, &t), S_OK);
    DragAcceptFiles(left, TRUE); // a window accepting files still gets WM_DROPFILES
    const char* files[] = {"/tmp/one.txt", "/srv/two words.png"};
    ASSERT_TRUE(MarvaneInjectDropFiles(430, 40, files, 2)); // on the child of the target
    EXPECT_TRUE(log.empty());                               // posted, not called at once
    MarvanePumpMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"files enter L 430,40 7", "files drop - 430,40 7"}));
    EXPECT_EQ(names, (std::vector<std::string>{files[0], files[1]}));
    EXPECT_EQ(t.refs, 2u); // the data object and its references are gone

    MSG m;
    ASSERT_TRUE(MarvaneInjectDropFiles(250, 50, files, 1));
    ASSERT_TRUE(PeekMessageA(&m, left, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
    DragFinish((HDROP)m.wParam);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(RevokeDragDrop(right), S_OK);
    EXPECT_FALSE(MarvaneInjectDropFiles(430, 40, files, 2)); // nobody takes files there now
}

TEST_F(DragDrop, RefusedFileDropLeaves) {
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    MarvanePumpMessages();
    std::vector<std::string> log;
    Target t("files", &log, DROPEFFECT_NONE);
    ASSERT_EQ(RegisterDragDrop(left, &t), S_OK);
    const char* files[] = {"/tmp/x"};
    ASSERT_TRUE(MarvaneInjectDropFiles(210, 20, files, 1));
    MarvanePumpMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"files enter L 210,20 7", "files leave"}));
    RevokeDragDrop(left);
}
