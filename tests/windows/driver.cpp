// Test driver for the Windows build: a console program that the end-to-end tests run
// under Wine next to kelomd5.exe to find its main window and read or press its controls.
//
//   kelomd5_driver.exe COMMAND [ARGS]
//
// Texts go to stdout as UTF-8, byte for byte as the controls hold them (CR LF kept);
// a window's text is printed as it is, every other result ends with "\n"; the
// clipboard's text goes out as the bytes it is stored in. Errors go to stderr.
// Exit code 0 on success, 1 on failure or timeout, 2 on a usage error.
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr wchar_t kTitle[] = L"Kelo MD5 计算工具 v1.0.3";
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr int kResultEdit = 1000;
constexpr int kCurrentFile = 1001;
constexpr int kCopyButton = 1006;
// Another process's window thread may be busy; a hung one should not hang the test.
constexpr UINT kSendTimeoutMs = 5000;
constexpr DWORD kPollMs = 50;

// Raised by failures that end the command with exit code 1.
struct Failure
{
    std::string what;
};

struct UsageError
{
};

[[noreturn]] void Fail(const std::string& what)
{
    throw Failure{what};
}

void Print(const std::wstring& text)
{
    if (text.empty())
        return;
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string bytes(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), n, nullptr,
                        nullptr);
    fwrite(bytes.data(), 1, bytes.size(), stdout);
}

LRESULT Send(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(hWnd, msg, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result))
        Fail("no answer to message 0x" + std::to_string(msg));
    return LRESULT(result);
}

// The W forms: under Wine the A form of WM_GETTEXTLENGTH gives 0 for a rich edit in
// another process. The spare room and the retry cover a length that falls short.
std::wstring Text(HWND hWnd)
{
    size_t size = size_t(Send(hWnd, WM_GETTEXTLENGTH, 0, 0)) * 2 + 1024;
    for (;;)
    {
        std::vector<wchar_t> buffer(size, L'\0');
        size_t n = size_t(Send(hWnd, WM_GETTEXT, size, LPARAM(buffer.data())));
        if (n + 1 < size)
            return std::wstring(buffer.data(), n);
        size *= 2;
    }
}

std::wstring ClassOf(HWND hWnd)
{
    wchar_t name[64] = {};
    GetClassNameW(hWnd, name, 64);
    return name;
}

// The message boxes carry the same caption as the main window; only the main window
// holds the results pane.
HWND FindMain()
{
    HWND hWnd = nullptr;
    while ((hWnd = FindWindowExW(nullptr, hWnd, kDialogClass, kTitle)) != nullptr)
    {
        if (GetDlgItem(hWnd, kResultEdit) != nullptr)
            return hWnd;
    }
    return nullptr;
}

HWND Main()
{
    HWND hWnd = FindMain();
    if (hWnd == nullptr)
        Fail("main window not found");
    return hWnd;
}

HWND Control(int id)
{
    HWND hWnd = GetDlgItem(Main(), id);
    if (hWnd == nullptr)
        Fail("no control " + std::to_string(id));
    return hWnd;
}

struct BoxSearch
{
    HWND owner;
    HWND found;
};

BOOL CALLBACK MatchBox(HWND hWnd, LPARAM lParam)
{
    auto* search = reinterpret_cast<BoxSearch*>(lParam);
    if (hWnd != search->owner && GetWindow(hWnd, GW_OWNER) == search->owner &&
        IsWindowVisible(hWnd) && ClassOf(hWnd) == kDialogClass)
    {
        search->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindBox()
{
    BoxSearch search{FindMain(), nullptr};
    if (search.owner != nullptr)
        EnumWindows(MatchBox, LPARAM(&search));
    return search.found;
}

int Number(const char* arg)
{
    char* end = nullptr;
    long value = strtol(arg, &end, 0);
    if (*arg == '\0' || *end != '\0' || value < 0)
        throw UsageError{};
    return int(value);
}

// Polls until the predicate holds; false on timeout.
template <typename Predicate> bool WaitFor(int timeoutMs, Predicate done)
{
    ULONGLONG deadline = GetTickCount64() + ULONGLONG(timeoutMs);
    for (;;)
    {
        if (done())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(kPollMs);
    }
}

// A rich edit may end its lines with CR alone; CR LF counts once.
int CountLines(const std::wstring& text)
{
    int lines = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == L'\n' ||
            (text[i] == L'\r' && (i + 1 == text.size() || text[i + 1] != L'\n')))
            ++lines;
    }
    return lines;
}

void Post(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!PostMessageW(hWnd, msg, wParam, lParam))
        Fail("PostMessage failed: " + std::to_string(GetLastError()));
}

void WaitWindow(char** args)
{
    int timeoutMs = Number(args[0]);
    HWND hWnd = nullptr;
    if (!WaitFor(timeoutMs,
                 [&] { return (hWnd = FindMain()) != nullptr && IsWindowVisible(hWnd); }))
        Fail("main window did not appear");
    printf("0x%llx\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hWnd)));
}

void Pane(char**)
{
    Print(Text(Control(kResultEdit)));
}

void WaitLines(char** args)
{
    int lines = Number(args[0]);
    int timeoutMs = Number(args[1]);
    std::wstring text;
    bool done = WaitFor(timeoutMs,
                        [&]
                        {
                            text = Text(Control(kResultEdit));
                            return CountLines(text) >= lines;
                        });
    Print(text);
    if (!done)
        Fail("pane holds " + std::to_string(CountLines(text)) + " lines");
}

// For timing: one small message a poll, where wait-lines has the window thread copy out
// the whole text each time. The pane does not wrap, so its rows past the first are its
// line breaks.
void WaitCount(char** args)
{
    int lines = Number(args[0]);
    int timeoutMs = Number(args[1]);
    HWND hPane = Control(kResultEdit);
    int breaks = 0;
    bool done = WaitFor(timeoutMs,
                        [&]
                        {
                            breaks = int(Send(hPane, EM_GETLINECOUNT, 0, 0)) - 1;
                            return breaks >= lines;
                        });
    printf("%d\n", breaks);
    if (!done)
        Fail("pane holds " + std::to_string(breaks) + " lines");
}

void Field(char**)
{
    Print(Text(Control(kCurrentFile)) + L"\n");
}

void Limit(char**)
{
    printf("%lld\n", static_cast<long long>(Send(Control(kResultEdit), EM_GETLIMITTEXT, 0, 0)));
}

// Posted, so that a modal box opened by the click does not block the driver. A button
// gets BM_CLICK, which also moves the focus to it as a mouse click does.
void Click(char** args)
{
    int id = Number(args[0]);
    HWND hControl = Control(id);
    if (ClassOf(hControl) == L"Button")
        Post(hControl, BM_CLICK, 0, 0);
    else
        Post(Main(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(hControl));
}

void SysCommand(char** args)
{
    static const struct
    {
        const char* name;
        WPARAM command;
    } commands[] = {
        {"close", SC_CLOSE},       {"about", 0x0010},       {"minimize", SC_MINIMIZE},
        {"maximize", SC_MAXIMIZE}, {"restore", SC_RESTORE},
    };
    for (const auto& command : commands)
    {
        if (strcmp(args[0], command.name) == 0)
        {
            Post(Main(), WM_SYSCOMMAND, command.command, 0);
            return;
        }
    }
    throw UsageError{};
}

// Opens the system menu as Alt+Space does and picks the item whose access key
// is KEY, as typed in the open menu: the menu is the program's own, items and all.
void Menu(char** args)
{
    if (strlen(args[0]) != 1)
        throw UsageError{};
    HWND hMain = Main();
    Post(hMain, WM_SYSCOMMAND, SC_KEYMENU, L' ');
    // The menu's own loop reads the keys; give it a moment to be up.
    Sleep(500);
    const WPARAM vk = WPARAM(toupper(static_cast<unsigned char>(args[0][0])));
    const UINT scan = MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_VSC);
    Post(hMain, WM_KEYDOWN, vk, LPARAM(1 | (scan << 16)));
    Post(hMain, WM_KEYUP, vk, LPARAM(1 | (scan << 16) | (3u << 30)));
}

// A common dialog that the main window owns: a box with a file name field.
HWND FindFileDialog()
{
    HWND hBox = FindBox();
    if (hBox == nullptr)
        return nullptr;
    for (int id : {0x47C, 0x480}) // cmb13, edt1
        if (GetDlgItem(hBox, id) != nullptr)
            return hBox;
    return nullptr;
}

// Waits for the open or save dialog, prints its caption and the name it offers,
// types PATH over that name and presses its default button, as Enter does.
void FileDialog(char**)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 4)
        throw UsageError{};
    const std::wstring path = argv[2];
    const int timeoutMs = _wtoi(argv[3]);
    LocalFree(argv);
    HWND hDialog = nullptr;
    if (!WaitFor(timeoutMs, [&] { return (hDialog = FindFileDialog()) != nullptr; }))
        Fail("no file dialog");
    HWND hName = GetDlgItem(hDialog, 0x47C);
    if (hName == nullptr)
        hName = GetDlgItem(hDialog, 0x480);
    Print(Text(hDialog) + L"\n" + Text(hName) + L"\n");
    Send(hName, WM_SETTEXT, 0, LPARAM(path.c_str()));
    Post(GetDlgItem(hDialog, IDOK), BM_CLICK, 0, 0);
    // Saving over a file: the dialog asks first, and the user agrees.
    bool asked = false;
    if (!WaitFor(timeoutMs,
                 [&]
                 {
                     BoxSearch search{hDialog, nullptr};
                     EnumWindows(MatchBox, LPARAM(&search));
                     if (search.found != nullptr && !asked)
                     {
                         asked = true;
                         Post(search.found, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                              LPARAM(GetDlgItem(search.found, IDYES)));
                     }
                     return !IsWindow(hDialog);
                 }))
        Fail("file dialog still open");
}

// The pane's rows of pixels that hold red, as the screen shows them: the
// text of a result line that a check marked. The pane must not be covered.
void RedRows(char**)
{
    HWND hPane = Control(kResultEdit);
    RECT rc;
    GetClientRect(hPane, &rc);
    MapWindowPoints(hPane, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    HDC hScreen = GetDC(nullptr);
    HDC hMemory = CreateCompatibleDC(hScreen);
    HBITMAP hBitmap = CreateCompatibleBitmap(hScreen, width, height);
    HGDIOBJ hOld = SelectObject(hMemory, hBitmap);
    BitBlt(hMemory, 0, 0, width, height, hScreen, rc.left, rc.top, SRCCOPY);
    SelectObject(hMemory, hOld);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> pixels(size_t(width) * height * 4);
    GetDIBits(hMemory, hBitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(hBitmap);
    DeleteDC(hMemory);
    ReleaseDC(nullptr, hScreen);
    int rows = 0;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const unsigned char* p = &pixels[(size_t(y) * width + x) * 4]; // B G R X
            if (p[2] > 120 && p[1] < 60 && p[0] < 60)
            {
                ++rows;
                break;
            }
        }
    }
    printf("%d\n", rows);
}

// A key posted to the focused control passes through the dialog's message loop and
// IsDialogMessage, as a typed key does; with nothing focused it goes to the dialog.
void Key(char** args)
{
    WPARAM vk;
    if (strcmp(args[0], "esc") == 0)
        vk = VK_ESCAPE;
    else if (strcmp(args[0], "enter") == 0)
        vk = VK_RETURN;
    else
        throw UsageError{};
    HWND hMain = Main();
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    HWND hTarget = hMain;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(hMain, nullptr), &info) &&
        info.hwndFocus != nullptr && (info.hwndFocus == hMain || IsChild(hMain, info.hwndFocus)))
        hTarget = info.hwndFocus;
    UINT scan = MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_VSC);
    Post(hTarget, WM_KEYDOWN, vk, LPARAM(1 | (scan << 16)));
    Post(hTarget, WM_KEYUP, vk, LPARAM(1 | (scan << 16) | (3u << 30)));
}

HWND WaitBox(int timeoutMs)
{
    HWND hBox = nullptr;
    if (!WaitFor(timeoutMs, [&] { return (hBox = FindBox()) != nullptr; }))
        Fail("no message box");
    return hBox;
}

struct BoxContents
{
    std::wstring text;
    std::wstring buttons;
};

BOOL CALLBACK CollectBoxChild(HWND hWnd, LPARAM lParam)
{
    auto* contents = reinterpret_cast<BoxContents*>(lParam);
    if (!IsWindowVisible(hWnd))
        return TRUE;
    std::wstring cls = ClassOf(hWnd);
    LONG style = GetWindowLongW(hWnd, GWL_STYLE);
    if (cls == L"Static" && (style & SS_TYPEMASK) != SS_ICON)
    {
        if (!contents->text.empty())
            contents->text += L"\n";
        contents->text += Text(hWnd);
    }
    else if (cls == L"Button")
    {
        if (!contents->buttons.empty())
            contents->buttons += L"|";
        contents->buttons += Text(hWnd);
    }
    return TRUE;
}

void Box(char** args)
{
    HWND hBox = WaitBox(Number(args[0]));
    BoxContents contents;
    EnumChildWindows(hBox, CollectBoxChild, LPARAM(&contents));
    Print(Text(hBox) + L"\n" + contents.text + L"\n[buttons] " + contents.buttons + L"\n");
}

// The box's own button is pressed when it has one: that is what a click sends.
void Answer(char** args)
{
    int id;
    if (strcmp(args[0], "ok") == 0)
        id = IDOK;
    else if (strcmp(args[0], "cancel") == 0)
        id = IDCANCEL;
    else
        throw UsageError{};
    int timeoutMs = Number(args[1]);
    HWND hBox = WaitBox(timeoutMs);
    Post(hBox, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(hBox, id)));
    if (!WaitFor(timeoutMs, [&] { return !IsWindow(hBox); }))
        Fail("message box still open");
}

// Works in the pane as a reader of the results would while it fills: drags a
// selection with the mouse, and every third time copies it with the Copy button and
// answers the box, as fast as the window takes it, until the pane holds N lines.
// Prints how many selections it made.
void SelectAndCopyUntil(char** args)
{
    const int lines = Number(args[0]);
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(Number(args[1]));
    const HWND hPane = Control(kResultEdit);
    auto waitUntil = [&](auto done)
    {
        while (!done())
        {
            if (GetTickCount64() >= deadline)
                Fail("pane holds " + std::to_string(int(Send(hPane, EM_GETLINECOUNT, 0, 0)) - 1) +
                     " lines");
            Sleep(1);
        }
    };
    int rounds = 0;
    for (; int(Send(hPane, EM_GETLINECOUNT, 0, 0)) - 1 < lines; ++rounds)
    {
        RECT rc;
        GetClientRect(hPane, &rc);
        const int x = 4 + rounds * 7 % 200;
        const int y = 4 + rounds * 13 % std::max(1L, rc.bottom - 8);
        const LPARAM to = MAKELPARAM(rc.right / 2, rc.bottom / 2);
        Post(hPane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        Post(hPane, WM_MOUSEMOVE, MK_LBUTTON, to);
        Post(hPane, WM_LBUTTONUP, 0, to);
        if (rounds % 3 == 0)
        {
            Post(Control(kCopyButton), BM_CLICK, 0, 0);
            HWND hBox = nullptr;
            waitUntil([&] { return (hBox = FindBox()) != nullptr; });
            Post(hBox, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(hBox, IDOK)));
            waitUntil([&] { return !IsWindow(hBox); });
        }
        waitUntil([] { return true; });
    }
    printf("%d\n", rounds);
}

// Clicks Copy and prints the milliseconds until its box is up: the copying is done
// before the box shows. The box is left open.
void TimeCopy(char** args)
{
    const HWND hCopy = Control(kCopyButton);
    const ULONGLONG nStart = GetTickCount64();
    Post(hCopy, BM_CLICK, 0, 0);
    HWND hBox = nullptr;
    const ULONGLONG deadline = nStart + ULONGLONG(Number(args[0]));
    while ((hBox = FindBox()) == nullptr)
    {
        if (GetTickCount64() >= deadline)
            Fail("no message box");
        Sleep(1);
    }
    printf("%llu\n", GetTickCount64() - nStart);
}

// A left click at the control's top left corner, as the user's: the pane takes the
// focus.
void ClickIn(char** args)
{
    const HWND hControl = Control(Number(args[0]));
    const LPARAM at = MAKELPARAM(4, 4);
    Post(hControl, WM_LBUTTONDOWN, MK_LBUTTON, at);
    Post(hControl, WM_LBUTTONUP, 0, at);
}

// The id of the main window's control that has the focus, once a control has it;
// 0 when the focus is elsewhere after the time-out.
void Focus(char** args)
{
    const HWND hMain = Main();
    int id = 0;
    WaitFor(Number(args[0]),
            [&]
            {
                GUITHREADINFO info{};
                info.cbSize = sizeof(info);
                if (GetGUIThreadInfo(GetWindowThreadProcessId(hMain, nullptr), &info) &&
                    info.hwndFocus != nullptr && IsChild(hMain, info.hwndFocus))
                    id = GetDlgCtrlID(info.hwndFocus);
                return id != 0;
            });
    printf("%d\n", id);
}

// The clipboard's text in one format, up to its terminator: the ANSI bytes, or the
// UTF-16 (little-endian) units.
void Clipboard(char** args)
{
    UINT format;
    size_t unit;
    if (strcmp(args[0], "text") == 0)
        format = CF_TEXT, unit = 1;
    else if (strcmp(args[0], "unicode") == 0)
        format = CF_UNICODETEXT, unit = 2;
    else
        throw UsageError{};
    if (!OpenClipboard(nullptr))
        Fail("OpenClipboard failed: " + std::to_string(GetLastError()));
    std::string bytes;
    HANDLE hData = GetClipboardData(format);
    if (const char* data = hData ? static_cast<const char*>(GlobalLock(hData)) : nullptr)
    {
        const size_t size = GlobalSize(hData) / unit * unit;
        size_t end = 0;
        while (end < size && std::any_of(data + end, data + end + unit, [](char c) { return c; }))
            end += unit;
        bytes.assign(data, end);
        GlobalUnlock(hData);
    }
    CloseClipboard();
    if (!hData)
        Fail("no such text on the clipboard");
    fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void Enabled(char**)
{
    printf("%d\n", IsWindowEnabled(Main()) ? 1 : 0);
}

void WaitExit(char** args)
{
    HANDLE hProcess = OpenProcess(SYNCHRONIZE, FALSE, DWORD(Number(args[0])));
    if (hProcess == nullptr)
        return; // gone already
    const DWORD nWait = WaitForSingleObject(hProcess, DWORD(Number(args[1])));
    CloseHandle(hProcess);
    if (nWait != WAIT_OBJECT_0)
        Fail("the process still runs");
}

void WaitGone(char** args)
{
    if (!WaitFor(Number(args[0]), [] { return FindMain() == nullptr; }))
        Fail("main window still open");
}

void PrintRect(const RECT& rc)
{
    printf("%ld %ld %ld %ld\n", rc.left, rc.top, rc.right, rc.bottom);
}

void Rect(char**)
{
    HWND hMain = Main();
    RECT rc;
    if (!GetClientRect(hMain, &rc))
        Fail("GetClientRect failed");
    MapWindowPoints(hMain, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    PrintRect(rc);
}

// The whole window, frame included, in screen coordinates.
void WindowRect(char** args)
{
    HWND hWnd;
    if (strcmp(args[0], "main") == 0)
        hWnd = Main();
    else if (strcmp(args[0], "box") == 0)
        hWnd = FindBox();
    else
        throw UsageError{};
    RECT rc;
    if (hWnd == nullptr || !GetWindowRect(hWnd, &rc))
        Fail("no window");
    PrintRect(rc);
}

// Of the screen that the main window is on.
void WorkArea(char**)
{
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(Main(), MONITOR_DEFAULTTOPRIMARY), &monitor))
        Fail("GetMonitorInfo failed");
    PrintRect(monitor.rcWork);
}

void Move(char** args)
{
    HWND hMain = Main();
    if (!SetWindowPos(hMain, nullptr, Number(args[0]), Number(args[1]), 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        Fail("SetWindowPos failed: " + std::to_string(GetLastError()));
}

// The command's two arguments as the system's wide text: a path or a command line
// may hold characters the ANSI code page cannot.
std::vector<std::wstring> WideArgs()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 4)
        throw UsageError{};
    std::vector<std::wstring> args(argv + 2, argv + 4);
    LocalFree(argv);
    return args;
}

// Starts EXE with CMDLINE after its quoted name, exactly as given, and does not wait
// for it: the program sees the raw command line that a shell or a shortcut would give,
// which Wine's own quoting of a Linux command's arguments would change.
void Start(char**)
{
    const std::vector<std::wstring> args = WideArgs();
    const std::wstring& exe = args[0];
    std::wstring commandLine = L"\"" + exe + L"\" " + args[1];
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        Fail("CreateProcess failed: " + std::to_string(GetLastError()));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    printf("%lu\n", process.dwProcessId);
}

// Holds PATH open with no sharing for MS milliseconds, so that no other program can
// open it meanwhile; prints "locked" once it holds it.
void Lock(char**)
{
    const std::vector<std::wstring> args = WideArgs();
    HANDLE hFile =
        CreateFileW(args[0].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD nMilliseconds = wcstoul(args[1].c_str(), nullptr, 10);
    if (hFile == INVALID_HANDLE_VALUE)
        Fail("cannot open: " + std::to_string(GetLastError()));
    printf("locked\n");
    fflush(stdout);
    Sleep(nMilliseconds);
    CloseHandle(hFile);
}

struct Command
{
    const char* name;
    int argCount; // at least -argCount when negative
    const char* args;
    void (*run)(char** args);
};

const Command* FindCommand(const char* name, int argCount);

// Runs another command, then waits for the process PID to end, TIMEOUT_MS at most
// from the command's start, and prints the milliseconds from the command's start to
// the process's end: a close timed without the driver's own start-up.
void ExitAfter(char** args)
{
    const DWORD pid = DWORD(Number(args[0]));
    const int timeoutMs = Number(args[1]);
    int argCount = 0;
    while (args[3 + argCount] != nullptr)
        ++argCount;
    const Command* pCommand = FindCommand(args[2], argCount);
    if (pCommand == nullptr || pCommand->run == ExitAfter)
        throw UsageError{};
    HANDLE hProcess = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (hProcess == nullptr)
        Fail("no process " + std::to_string(pid));
    const ULONGLONG nStart = GetTickCount64();
    try
    {
        pCommand->run(args + 3);
    }
    catch (...)
    {
        CloseHandle(hProcess);
        throw;
    }
    const ULONGLONG nSpent = GetTickCount64() - nStart;
    const DWORD nLeft = nSpent < ULONGLONG(timeoutMs) ? DWORD(ULONGLONG(timeoutMs) - nSpent) : 0;
    const DWORD nWait = WaitForSingleObject(hProcess, nLeft);
    const ULONGLONG nElapsed = GetTickCount64() - nStart;
    CloseHandle(hProcess);
    if (nWait != WAIT_OBJECT_0)
        Fail("the process still runs " + std::to_string(nElapsed) + " ms later");
    printf("%llu\n", nElapsed);
}

const Command kCommands[] = {
    {"start", 2, "EXE CMDLINE", Start},
    {"lock", 2, "PATH MS", Lock},
    {"wait-window", 1, "TIMEOUT_MS", WaitWindow},
    {"pane", 0, "", Pane},
    {"wait-lines", 2, "N TIMEOUT_MS", WaitLines},
    {"wait-count", 2, "N TIMEOUT_MS", WaitCount},
    {"field", 0, "", Field},
    {"limit", 0, "", Limit},
    {"click", 1, "ID", Click},
    {"syscommand", 1, "close|about|minimize|maximize|restore", SysCommand},
    {"key", 1, "esc|enter", Key},
    {"menu", 1, "ACCESS_KEY", Menu},
    {"file-dialog", 2, "PATH TIMEOUT_MS", FileDialog},
    {"red-rows", 0, "", RedRows},
    {"box", 1, "TIMEOUT_MS", Box},
    {"answer", 2, "ok|cancel TIMEOUT_MS", Answer},
    {"select-and-copy-until", 2, "N TIMEOUT_MS", SelectAndCopyUntil},
    {"wait-gone", 1, "TIMEOUT_MS", WaitGone},
    {"wait-exit", 2, "PID TIMEOUT_MS", WaitExit},
    {"exit-after", -3, "PID TIMEOUT_MS COMMAND [ARGS]", ExitAfter},
    {"click-in", 1, "ID", ClickIn},
    {"focus", 1, "TIMEOUT_MS", Focus},
    {"enabled", 0, "", Enabled},
    {"time-copy", 1, "TIMEOUT_MS", TimeCopy},
    {"clipboard", 1, "text|unicode", Clipboard},
    {"rect", 0, "", Rect},
    {"window-rect", 1, "main|box", WindowRect},
    {"work-area", 0, "", WorkArea},
    {"move", 2, "X Y", Move},
};

const Command* FindCommand(const char* name, int argCount)
{
    for (const Command& command : kCommands)
    {
        if (strcmp(name, command.name) == 0)
            return (command.argCount < 0 ? argCount >= -command.argCount
                                         : argCount == command.argCount)
                       ? &command
                       : nullptr;
    }
    return nullptr;
}

int Usage()
{
    fprintf(stderr, "usage: kelomd5_driver COMMAND [ARGS]\n");
    for (const Command& command : kCommands)
        fprintf(stderr, "  %s%s%s\n", command.name, *command.args ? " " : "", command.args);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    // The bytes must reach the pipe untouched: no LF to CR LF translation.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2)
        return Usage();
    const Command* pCommand = FindCommand(argv[1], argc - 2);
    if (pCommand == nullptr)
        return Usage();
    int status = 0;
    try
    {
        pCommand->run(argv + 2);
    }
    catch (const UsageError&)
    {
        status = Usage();
    }
    catch (const Failure& failure)
    {
        fprintf(stderr, "%s: %s\n", pCommand->name, failure.what.c_str());
        status = 1;
    }
    fflush(stdout);
    return status;
}
