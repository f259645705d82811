// The results pane on the real rich edit control, under Wine: lines that a
// worker appends through the channel land whole at the end while the user
// selects and copies between any two of its steps, and the user's selection
// and view stay where the user left them.
#include "framework/win32/win32.h"

#include "framework/controls.h"
#include "framework/win32/control_ops.h"
#include "framework/win32/native_text.h"
#include "framework/window_channel.h"
#include "tests/stepped_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        // Under Wine the length counts characters, of up to two bytes each.
        std::string text(GetWindowTextLengthA(m_hPane) * 2 + 1, '\0');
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

std::string Ansi(const std::wstring& text)
{
    std::string ansi(text.size() * 2, '\0');
    ansi.resize(WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                    ansi.data(), static_cast<int>(ansi.size()), nullptr, nullptr));
    return ansi;
}

std::wstring FromAnsi(const std::string& text)
{
    std::wstring wide(text.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                    wide.data(), static_cast<int>(wide.size())));
    return wide;
}

// The clipboard's text in one format, up to its terminator.
template <typename Char> std::basic_string<Char> ClipboardText(UINT nFormat)
{
    std::basic_string<Char> text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE hData = GetClipboardData(nFormat))
    {
        if (const Char* pData = static_cast<const Char*>(GlobalLock(hData)))
        {
            const size_t nMost = GlobalSize(hData) / sizeof(Char);
            text.assign(pData, std::find(pData, pData + nMost, Char(0)));
            GlobalUnlock(hData);
        }
    }
    CloseClipboard();
    return text;
}

// Appends a line through the channel from another thread, as the worker does.
void AppendFromWorker(WindowOpTarget* pChannel, const std::string& line)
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

// The pane with the channel open onto it, as the dialog has them; the test's
// thread is the window thread.
class PaneTest : public testing::Test
{
protected:
    PaneTest()
    {
        channel.Attach(&controls, &thread);
        channel.Open();
    }
    ~PaneTest() override { channel.Close(); }

    // Text appended by the worker and carried out on the window thread.
    void Append(const std::string& text)
    {
        AppendFromWorker(&channel, text);
        channel.ApplyPending();
    }

    PaneWindow window;
    ControlOps controls{window.Parent()};
    NoPacing thread;
    WindowChannel channel;
};

TEST_F(PaneTest, SelectionsAndCopiesBetweenEveryStepLoseNothing)
{
    const int kLines = 12;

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
}

TEST_F(PaneTest, AppendedLinesKeepTheUsersSelectionAndFollowOnlyAtTheEnd)
{
    std::string expected;
    for (int n = 0; n < 200; ++n)
        expected += Line(n);
    Append(expected);
    PaneWindow::Pump();
    ASSERT_EQ(window.Text(), expected);

    // Scrolled to the end: the view follows the new lines.
    SendMessageA(window.Pane(), WM_VSCROLL, SB_BOTTOM, 0);
    Append(Line(200));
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
        Append(Line(n));
    }
    PaneWindow::Pump();
    EXPECT_EQ(SendMessageA(window.Pane(), EM_GETFIRSTVISIBLELINE, 0, 0), nTopLine);
    const CHARRANGE now = window.Selection();
    EXPECT_EQ(now.cpMin, selected.cpMin);
    EXPECT_EQ(now.cpMax, selected.cpMax);
}
TEST(Pane, CopyPutsThePanesTextOnTheClipboardInBothForms)
{
    // Names as the pane shows them, with characters of two bytes in the code page,
    // names it cannot hold and a long one.
    const std::wstring names[] = {
        L"\u4e2d\u6587.txt",                         // 中文.txt
        L"\u6d4b\u8bd5\u6587\u4ef6\u540d\u5b57.bin", // 测试文件名字.bin
        L"plain.txt",
        L"p\u00b2q.txt",
        L"\u00b5.txt",
        L"\u00a5.txt",
        L"\ud55c\uad6d\uc5b4.txt", // 한국어.txt
        L"\U0001F600.txt",
        std::wstring(120, L'\u540d') + L".txt",
    };
    PaneWindow window;
    std::string ansi;
    for (size_t i = 0; i < std::size(names); ++i)
    {
        const std::string line =
            Line(static_cast<int>(i)).substr(0, 32) + TextFromNative(L"\u3000" + names[i]) + "\r\n";
        SendMessageA(window.Pane(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(line.c_str()));
        ansi += line;
    }
    ASSERT_EQ(window.Text(), ansi);
    const std::wstring shown = FromAnsi(ansi);

    CRichEditCtrl pane;
    pane.m_hWnd = window.Pane();
    // The whole pane (to -1, the end, as Copy with nothing selected has it), and
    // selections that start and end inside names, given as a line and a column:
    // how many characters a line break counts is the control's.
    struct Place
    {
        int nLine;
        long nColumn;
    };
    const struct
    {
        Place start;
        Place end;
    } selections[] = {
        {{0, 0}, {-1, 0}}, {{0, 33}, {0, 36}}, {{1, 36}, {8, 40}}, {{8, 40}, {8, 150}}};
    auto paneAt = [&](Place place)
    {
        if (place.nLine < 0)
            return -1L;
        return static_cast<long>(SendMessageA(window.Pane(), EM_LINEINDEX, place.nLine, 0)) +
               place.nColumn;
    };
    auto shownAt = [&](Place place)
    {
        if (place.nLine < 0)
            return shown.size();
        size_t nAt = 0;
        for (int n = 0; n < place.nLine; ++n)
            nAt = shown.find(L"\r\n", nAt) + 2;
        return nAt + place.nColumn;
    };
    for (const auto& selection : selections)
    {
        SCOPED_TRACE(testing::Message() << selection.start.nLine << ":" << selection.start.nColumn);
        CHARRANGE range = {paneAt(selection.start), paneAt(selection.end)};
        SendMessageA(window.Pane(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
        const size_t nStart = shownAt(selection.start);
        const std::wstring expected = shown.substr(nStart, shownAt(selection.end) - nStart);
        EXPECT_EQ(pane.GetSelText(), Ansi(expected));
        pane.Copy();
        EXPECT_EQ(ClipboardText<char>(CF_TEXT), Ansi(expected));
        EXPECT_EQ(ClipboardText<wchar_t>(CF_UNICODETEXT), expected);
    }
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

TEST_F(PaneTest, MarkedLinesChangeColourAndNothingElse)
{
    std::string text;
    for (int n = 0; n < 100; ++n)
        text += Line(n);
    Append(text);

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
    Append(Line(100));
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
}
} // namespace
