// The results pane on the real rich edit control, under Wine: lines that a
// worker appends through the channel land whole at the end while the user
// selects and copies between any two of its steps, and the user's selection
// and view stay where the user left them.
#include "framework/win32/win32.h"

#include "framework/batched_ops.h"
#include "framework/controls.h"
#include "framework/win32/control_ops.h"
#include "tests/stepped_worker.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
const int kPaneId = 1000;

// A window holding a rich edit styled as the main dialog's results pane.
class PaneWindow
{
public:
    PaneWindow()
    {
        LoadLibraryA("riched32.dll");
        m_hParent = CreateWindowExA(0, "STATIC", "pane test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                    0, 500, 300, nullptr, nullptr, nullptr, nullptr);
        m_hPane = CreateWindowExA(WS_EX_CLIENTEDGE, "RICHEDIT", "",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                      ES_AUTOHSCROLL | ES_READONLY,
                                  0, 0, 480, 200, m_hParent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPaneId)), nullptr,
                                  nullptr);
        SendMessageA(m_hPane, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    }
    ~PaneWindow() { DestroyWindow(m_hParent); }
    PaneWindow(const PaneWindow&) = delete;
    PaneWindow& operator=(const PaneWindow&) = delete;

    HWND Parent() const { return m_hParent; }
    HWND Pane() const { return m_hPane; }

    std::string Text() const
    {
        std::string text(GetWindowTextLengthA(m_hPane) + 1, '\0');
        text.resize(GetWindowTextA(m_hPane, text.data(), static_cast<int>(text.size())));
        return text;
    }

    CHARRANGE Selection() const
    {
        CHARRANGE range = {0, 0};
        SendMessageA(m_hPane, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        return range;
    }

    SCROLLINFO VerticalScroll() const
    {
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        GetScrollInfo(m_hPane, SB_VERT, &info);
        return info;
    }

    // The window's own messages, as its message loop would carry them out.
    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

private:
    HWND m_hParent;
    HWND m_hPane;
};

// The test's own thread is the window thread; a pass runs when the test says.
class NoPacing : public WindowThread
{
public:
    void Post(std::function<void()>) override {}
    void StartTimer(int, std::function<void()>) override {}
};

std::string Line(int n)
{
    char digest[33];
    snprintf(digest, sizeof digest, "%032d", n);
    return std::string(digest) + " f" + std::to_string(n) + "\r\n";
}

// Appends a line through the channel from another thread, as the worker does.
void AppendFromWorker(WindowOps* pChannel, const std::string& line)
{
    std::thread(
        [&]
        {
            CRichEditCtrl pane;
            pane.Bind(pChannel, kPaneId);
            pane.SetSel(-1, -1);
            pane.ReplaceSel(line.c_str());
        })
        .join();
}

TEST(Pane, SelectionsAndCopiesBetweenEveryStepLoseNothing)
{
    const int kLines = 12;
    PaneWindow window;
    ControlOps controls(window.Parent());
    NoPacing thread;
    BatchedOps channel;
    channel.Attach(&controls, &thread);
    channel.Open();

    CRichEditCtrl workerPane;
    workerPane.Bind(&channel, kPaneId);
    // The line written as three insertions, so a split between any two shows.
    std::vector<std::function<void()>> steps;
    for (int n = 0; n < kLines; ++n)
    {
        const std::string line = Line(n);
        const std::string digest = line.substr(0, 32);
        const std::string name = line.substr(32, line.size() - 34);
        steps.push_back([&] { workerPane.SetSel(-1, -1); });
        steps.push_back([&, digest] { workerPane.ReplaceSel(digest.c_str()); });
        steps.push_back([&, name] { workerPane.ReplaceSel(name.c_str()); });
        steps.push_back([&] { workerPane.SetSel(-1, -1); });
        steps.push_back([&] { workerPane.ReplaceSel("\r\n"); });
    }
    SteppedWorker worker(std::move(steps));

    // The window thread's wrapper, as the dialog's Copy uses it.
    CRichEditCtrl userPane;
    userPane.m_hWnd = window.Pane();
    userPane.Bind(&channel, kPaneId);
    std::mt19937 rng(5);
    for (size_t nStep = 0; nStep < worker.Steps(); ++nStep)
    {
        worker.Step();
        channel.ApplyPending();
        const long nLength = GetWindowTextLengthA(window.Pane());
        userPane.SetSel(std::uniform_int_distribution<long>(0, nLength)(rng),
                        std::uniform_int_distribution<long>(0, nLength)(rng));
        if (nStep % 2 == 1)
        {
            // Copy with nothing selected: everything, then the caret to the end.
            userPane.SetSel(-1, -1);
            userPane.SetSel(0, -1);
            long nStart = 0, nEnd = 0;
            userPane.GetSel(nStart, nEnd);
            userPane.Copy();
            userPane.SetSel(-1, -1);
        }
        PaneWindow::Pump();
    }

    std::string expected;
    for (int n = 0; n < kLines; ++n)
        expected += Line(n);
    EXPECT_EQ(window.Text(), expected);
    channel.Close();
}

TEST(Pane, AppendedLinesKeepTheUsersSelectionAndFollowOnlyAtTheEnd)
{
    PaneWindow window;
    ControlOps controls(window.Parent());
    NoPacing thread;
    BatchedOps channel;
    channel.Attach(&controls, &thread);
    channel.Open();
    std::string expected;
    for (int n = 0; n < 200; ++n)
        expected += Line(n);
    AppendFromWorker(&channel, expected);
    channel.ApplyPending();
    PaneWindow::Pump();
    ASSERT_EQ(window.Text(), expected);

    // Scrolled to the end: the view follows the new lines.
    SendMessageA(window.Pane(), WM_VSCROLL, SB_BOTTOM, 0);
    AppendFromWorker(&channel, Line(200));
    channel.ApplyPending();
    PaneWindow::Pump();
    SCROLLINFO atEnd = window.VerticalScroll();
    EXPECT_GE(atEnd.nPos + static_cast<int>(atEnd.nPage), atEnd.nMax) << "the view left the end";

    // Scrolled back with part of a line selected: both stay as they are.
    SendMessageA(window.Pane(), WM_VSCROLL, SB_TOP, 0);
    SendMessageA(window.Pane(), WM_VSCROLL, SB_LINEDOWN, 0);
    CHARRANGE selected = {70, 90};
    SendMessageA(window.Pane(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selected));
    const int nTopLine =
        static_cast<int>(SendMessageA(window.Pane(), EM_GETFIRSTVISIBLELINE, 0, 0));
    ASSERT_EQ(nTopLine, 1);
    for (int n = 201; n < 260; ++n)
    {
        AppendFromWorker(&channel, Line(n));
        channel.ApplyPending();
    }
    PaneWindow::Pump();
    EXPECT_EQ(SendMessageA(window.Pane(), EM_GETFIRSTVISIBLELINE, 0, 0), nTopLine);
    const CHARRANGE now = window.Selection();
    EXPECT_EQ(now.cpMin, selected.cpMin);
    EXPECT_EQ(now.cpMax, selected.cpMax);
    channel.Close();
}

// The colour of the character at nPosition.
COLORREF ColorAt(HWND hPane, long nPosition)
{
    CHARRANGE one = {nPosition, nPosition + 1};
    SendMessageA(hPane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
    CHARFORMATA format = {};
    format.cbSize = sizeof format;
    SendMessageA(hPane, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return (format.dwEffects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : format.crTextColor;
}

TEST(Pane, MarkedLinesChangeColourAndNothingElse)
{
    PaneWindow window;
    ControlOps controls(window.Parent());
    NoPacing thread;
    BatchedOps channel;
    channel.Attach(&controls, &thread);
    channel.Open();
    std::string text;
    for (int n = 0; n < 100; ++n)
        text += Line(n);
    AppendFromWorker(&channel, text);
    channel.ApplyPending();

    SendMessageA(window.Pane(), WM_VSCROLL, SB_TOP, 0);
    SendMessageA(window.Pane(), WM_VSCROLL, SB_LINEDOWN, 0);
    CHARRANGE selected = {70, 90};
    SendMessageA(window.Pane(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selected));
    CRichEditCtrl pane;
    pane.m_hWnd = window.Pane();
    const COLORREF kRed = RGB(0xC0, 0, 0);
    for (long nLine : {2L, 60L, 99L, 100L})
        pane.MarkLine(nLine, kRed);
    PaneWindow::Pump();
    EXPECT_EQ(SendMessageA(window.Pane(), EM_GETFIRSTVISIBLELINE, 0, 0), 1);
    const CHARRANGE now = window.Selection();
    EXPECT_EQ(now.cpMin, selected.cpMin);
    EXPECT_EQ(now.cpMax, selected.cpMax);
    EXPECT_EQ(window.Text(), text);

    // A line appended after the marked last one keeps the pane's colour.
    AppendFromWorker(&channel, Line(100));
    channel.ApplyPending();
    auto lineStart = [&](long nLine)
    { return static_cast<long>(SendMessageA(window.Pane(), EM_LINEINDEX, nLine, 0)); };
    const COLORREF plain = ColorAt(window.Pane(), lineStart(0));
    ASSERT_NE(plain, kRed);
    for (long nLine : {0L, 1L, 2L, 3L, 59L, 60L, 99L, 100L})
    {
        const bool bMarked = nLine == 2 || nLine == 60 || nLine == 99;
        const long nLength = static_cast<long>(Line(0).size()) - 2;
        EXPECT_EQ(ColorAt(window.Pane(), lineStart(nLine)), bMarked ? kRed : plain) << nLine;
        EXPECT_EQ(ColorAt(window.Pane(), lineStart(nLine) + nLength - 1), bMarked ? kRed : plain)
            << nLine;
    }
    channel.Close();
}
} // namespace
