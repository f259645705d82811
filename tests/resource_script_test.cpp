/*
 * Checks ParseResourceScript, which turns a resource script and the text of its headers into
 * dialogs, strings and icons keyed by numeric id. The first tests read the program's real files
 * from KELOMD5_RES_DIR, compare the result with tables written out by hand, then cut those files
 * at each byte. The later ones run small scripts from case tables, first for the accepted grammar
 * and then for input that must be refused with a line number. ExpectDialog and ExpectControl do
 * the field-by-field comparison for both groups. Each parse fills a fresh ResourceScript, so no
 * case depends on another or on the order of the tests.
 */
#include "framework/qt/resource_script.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Styles = std::set<std::string>;

// Ids the small scripts below use.
const char kHeader[] = "#define IDD_X 10\n"
                       "#define IDI_X 7\n"
                       "#define IDC_BASE 2000\n";

// Reads in binary so the parser sees the bytes on disk, line ends included. A file that can't be
// opened is reported through EXPECT, because gtest's ASSERT macros can't be used in a function
// that returns a value; the caller then goes on with an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.is_open()) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's headers, joined in the order the program joins the ones it embeds.
std::string ProgramHeaders()
{
    // The newline after each file keeps a last line without its own line end from running into the
    // first line of the next file. It also counts in the header line numbers: they run on through
    // the joined text rather than starting again at version.h.
    return ReadFile(KELOMD5_RES_DIR "/resource.h") + "\n" + ReadFile(KELOMD5_RES_DIR "/version.h") +
           "\n";
}

// One row of the control tables. The rows are filled by position, so a field added or moved here
// shifts the values in every table that uses the type.
struct ExpectedControl
{
    // The id as the script spells it, not its value: for "IDC_BASE + 2" the name keeps the whole
    // expression while nID holds 2002.
    const char* pszIdName;
    int nID;
    const char* pszClass;
    const char* pszText; // nullptr: any text but none
    // 0 when the control shows no icon. When the first operand of a statement is an icon id, the
    // id is expected here and the text is expected to be empty.
    int nIconID;
    int x, y, cx, cy;
    // Style names, not bits. As a set they compare without regard to the order in the script, and
    // a style that is both implied and written counts once.
    Styles styles;
    Styles exStyles;
};

void ExpectControl(const DialogControl& c, const ExpectedControl& e, const std::string& where)
{
    // The trace is added to each failure below until the function returns, which is what tells
    // apart controls that share an id such as IDC_STATIC.
    SCOPED_TRACE(where);
    EXPECT_EQ(c.idName, e.pszIdName);
    EXPECT_EQ(c.nID, e.nID);
    EXPECT_EQ(c.className, e.pszClass);
    // A null text marks a control whose wording may change freely; the test then insists just that
    // something is there.
    if (e.pszText != nullptr)
        EXPECT_EQ(c.text, e.pszText);
    else
        EXPECT_FALSE(c.text.empty());
    EXPECT_EQ(c.nIconID, e.nIconID);
    // The extra parentheses are needed: the preprocessor doesn't treat braces as grouping, so the
    // commas inside them would split the macro's arguments. Comparing four numbers at once also
    // prints the whole rectangle when one of them differs.
    EXPECT_EQ((std::array{c.x, c.y, c.cx, c.cy}), (std::array{e.x, e.y, e.cx, e.cy}));
    EXPECT_EQ(c.styles, e.styles);
    EXPECT_EQ(c.exStyles, e.exStyles);
}

// The dialog's own fields; the controls are compared separately.
void ExpectDialog(const DialogTemplate& d, const DialogTemplate& e)
{
    EXPECT_EQ(d.nID, e.nID);
    EXPECT_EQ(d.idName, e.idName);
    EXPECT_EQ((std::array{d.x, d.y, d.cx, d.cy}), (std::array{e.x, e.y, e.cx, e.cy}));
    EXPECT_EQ(d.styles, e.styles);
    EXPECT_EQ(d.exStyles, e.exStyles);
    EXPECT_EQ(d.caption, e.caption);
    // A dialog without a FONT statement is expected to have size 0, an empty face, weight 0, no
    // italic and charset 0, so these comparisons also catch font values that appear from nowhere.
    EXPECT_EQ(d.nPointSize, e.nPointSize);
    EXPECT_EQ(d.fontFace, e.fontFace);
    EXPECT_EQ(d.nWeight, e.nWeight);
    EXPECT_EQ(d.bItalic, e.bItalic);
    EXPECT_EQ(d.nCharSet, e.nCharSet);
}

// ---- The program's own script -------------------------------------------------

const Styles kLabel = {"WS_CHILD", "WS_VISIBLE", "WS_GROUP", "SS_LEFT"};
// This set and kLabel must stay above the control tables. Objects in one source file are
// constructed in the order they are defined, and the tables copy these sets while being built, so
// a table placed higher would copy a set that doesn't exist yet.
const Styles kButton = {"WS_CHILD", "WS_VISIBLE", "WS_GROUP", "BS_PUSHBUTTON"};

// Rows follow the order of the statements in the script, since the test pairs row i with control
// i. Matching by id would not work: IDC_STATIC, with the value -1, occurs more than once.
const ExpectedControl kMainControls[] = {
    {"IDC_STATIC", -1, "Static", "当前计算文件", 0, 7, 23, 59, 11, kLabel, {}},
    {"IDC_CURRENT_FILE",
     1001,
     "Edit",
     "",
     0,
     61,
     20,
     310,
     15,
     {"WS_CHILD", "WS_VISIBLE", "WS_BORDER", "ES_LEFT", "ES_AUTOHSCROLL", "ES_READONLY"},
     {}},
    {"IDC_PROGRESS",
     1004,
     "msctls_progress32",
     "进度",
     0,
     7,
     38,
     406,
     7,
     {"WS_CHILD", "WS_VISIBLE", "WS_BORDER"},
     {}},
    {"IDC_RESULT_EDIT",
     1000,
     "RICHEDIT",
     "",
     0,
     7,
     53,
     406,
     160,
     {"WS_CHILD", "WS_VISIBLE", "WS_VSCROLL", "WS_HSCROLL", "ES_MULTILINE", "ES_AUTOHSCROLL",
      "ES_READONLY"},
     {"WS_EX_CLIENTEDGE"}},
    {"IDC_STATIC", -1, "Static", "请将需要计算 MD5 的文件拖入", 0, 7, 6, 187, 8, kLabel, {}},
    {"IDC_GAME_ICON",
     1002,
     "Static",
     "",
     130,
     381,
     6,
     21,
     20,
     {"WS_CHILD", "WS_VISIBLE", "WS_GROUP", "SS_ICON", "SS_NOTIFY"},
     {"WS_EX_TRANSPARENT"}},
    {"IDC_GAME_LABEL", 1003, "Static", "Lumivar", 0, 376, 29, 37, 8, kLabel, {}},
    {"IDC_EXIT", 1005, "Button", "退出", 0, 356, 214, 57, 17, kButton, {}},
    {"IDC_COPY", 1006, "Button", "复制", 0, 294, 214, 57, 17, kButton, {}},
};

// Ids are distinct within a dialog, not across dialogs: 1004 is the progress bar in the main
// dialog and an icon here. The version text is spelled out in this table, in both captions and in
// string 101 further down, so a new version number has to be changed in all four places.
const ExpectedControl kAboutControls[] = {
    {"IDC_MAKER_ICON",
     1004,
     "Static",
     "",
     128,
     11,
     17,
     20,
     20,
     {"WS_CHILD", "WS_VISIBLE", "SS_ICON", "SS_NOTIFY"},
     {}},
    {"IDC_STATIC",
     -1,
     "Static",
     "Kelo MD5 计算工具 v1.0.3",
     0,
     39,
     18,
     119,
     8,
     {"WS_CHILD", "WS_VISIBLE", "WS_GROUP", "SS_LEFT", "SS_NOPREFIX"},
     {}},
    {"IDC_STATIC", -1, "Static", nullptr, 0, 66, 52, 162, 8, kLabel, {}}, // credits
    {"IDOK",
     1,
     "Button",
     "OK",
     0,
     178,
     7,
     50,
     14,
     {"WS_CHILD", "WS_VISIBLE", "WS_GROUP", "WS_TABSTOP", "BS_DEFPUSHBUTTON"},
     {}},
    {"IDC_STATIC", -1, "Static", nullptr, 0, 39, 26, 100, 8, kLabel, {}}, // notice
    {"IDC_MAKER_LABEL", 1003, "Static", "Kelo", 0, 7, 43, 37, 9, kLabel, {}},
};

// Joins a dialog's own fields with its row table. The tables differ in length, so a pointer and a
// count stand in for a fixed array; the pointer refers to the constant tables above and owns
// nothing.
struct ExpectedDialog
{
    // Its own list of controls stays unfilled and isn't compared; the rows behind pControls take
    // that role.
    DialogTemplate header;
    const ExpectedControl* pControls;
    size_t nControls;
};

// Builds the expected fields with the font both program dialogs share, leaving the caller to give
// what differs. The rectangle is in script order: x, y, width, height, so {0, 0, 419, 234} gives
// cx 419 and cy 234.
DialogTemplate ShellFontDialog(int nID, const char* pszIdName, std::array<int, 4> rect,
                               Styles styles, Styles exStyles, const char* pszCaption)
{
    DialogTemplate d;
    d.nID = nID;
    d.idName = pszIdName;
    d.x = rect[0];
    d.y = rect[1];
    d.cx = rect[2];
    d.cy = rect[3];
    d.styles = std::move(styles);
    d.exStyles = std::move(exStyles);
    d.caption = pszCaption;
    d.nPointSize = 8;
    d.fontFace = "MS Shell Dlg";
    d.nWeight = 400;
    d.bItalic = false;
    d.nCharSet = 134;
    return d;
}

TEST(ResourceScript, ProgramScriptGivesTheDialogsStringsAndIconsTheProgramNeeds)
{
    ResourceScript rs;
    std::string error;
    // A failed parse ends the test here with the parser's message, as the checks below would
    // otherwise only report an empty or partial result.
    ASSERT_TRUE(
        ParseResourceScript(ReadFile(KELOMD5_RES_DIR "/kelomd5.rc"), ProgramHeaders(), &rs, &error))
        << error;

    const ExpectedDialog kDialogs[] = {
        {ShellFontDialog(102, "IDD_MAIN_DIALOG", {0, 0, 419, 234},
                         {"DS_SHELLFONT", "WS_POPUP", "WS_VISIBLE", "WS_CAPTION", "WS_SYSMENU",
                          "WS_THICKFRAME", "WS_MINIMIZEBOX", "WS_MAXIMIZEBOX"},
                         {"WS_EX_ACCEPTFILES"}, "Kelo MD5 计算工具 v1.0.3"),
         kMainControls, std::size(kMainControls)},
        {ShellFontDialog(100, "IDD_ABOUTBOX", {0, 0, 235, 67},
                         {"DS_SHELLFONT", "DS_MODALFRAME", "WS_POPUP", "WS_CAPTION", "WS_SYSMENU"},
                         {}, "关于 Kelo MD5 计算工具 v1.0.3"),
         kAboutControls, std::size(kAboutControls)},
    };
    // The loop looks up just the dialogs it expects, so this count is what catches an extra one in
    // the script.
    ASSERT_EQ(rs.dialogs.size(), std::size(kDialogs));
    for (const ExpectedDialog& e : kDialogs)
    {
        SCOPED_TRACE(e.header.idName);
        // Uses find because operator[] would add an empty dialog under a missing id and hide the
        // real failure. The assertion after it stops the test before the end iterator is read.
        auto it = rs.dialogs.find(e.header.nID);
        ASSERT_NE(it, rs.dialogs.end());
        const DialogTemplate& d = it->second;
        ExpectDialog(d, e.header);
        // Has to hold before the loop, which indexes the parsed controls up to the expected count
        // and would run past the end of a shorter list.
        ASSERT_EQ(d.controls.size(), e.nControls);
        for (size_t i = 0; i < e.nControls; ++i)
            ExpectControl(d.controls[i], e.pControls[i], "control " + std::to_string(i + 1));
    }

    // Comparing the whole map means an added, missing or renumbered string fails, not just a
    // changed text.
    EXPECT_EQ(rs.strings, (std::map<int, std::string>{{101, "&关于Kelo MD5 计算工具 v1.0.3"}}));
    // The paths are those written in the script, relative and with their own slashes; the test
    // doesn't ask for them to be resolved or opened.
    EXPECT_EQ(rs.icons,
              (std::map<int, std::string>{{128, "icons/kelomd5.ico"}, {130, "icons/game.ico"}}));
}

bool NamesALine(const std::string& error)
{
    for (const char* pszPrefix : {"line ", "header line "})
    {
        size_t n = std::string(pszPrefix).size();
        // rfind with position 0 can match at the very start alone, so it works as a starts-with
        // test without searching the rest. The length check comes before error[n] so that a
        // message made of the bare prefix is turned down.
        if (error.rfind(pszPrefix, 0) == 0 && error.size() > n && std::isdigit(error[n]) != 0 &&
            error.find(": ", n) != std::string::npos)
            return true;
    }
    return false;
}

// Every cut of the real files must end in a clean answer, never a crash, and a
// refusal must name a line.
TEST(ResourceScript, EveryTruncationOfTheProgramFilesAnswersCleanly)
{
    const std::string script = ReadFile(KELOMD5_RES_DIR "/kelomd5.rc");
    const std::string header = ProgramHeaders();
    // Success is as good an answer as a refusal here, because a cut may fall right after a
    // complete resource or a complete #define. The result itself isn't examined; what counts is
    // that the call returns and that a refusal carries its line.
    auto check = [](const std::string& s, const std::string& h, const char* pszWhat, size_t n)
    {
        ResourceScript rs;
        std::string error;
        if (!ParseResourceScript(s, h, &rs, &error))
        {
            EXPECT_TRUE(NamesALine(error)) << pszWhat << " cut at " << n << ": " << error;
        }
    };
    // Cuts are made by byte, so some fall inside a UTF-8 character, a quoted string or a number. n
    // starts at 0, the empty script, and stops short of the full length, which the test above
    // already covers. There is one parse per byte, so longer resource files make this test
    // markedly slower.
    for (size_t n = 0; n < script.size(); ++n)
        check(script.substr(0, n), header, "script", n);
    // The script stays whole here, so a lost #define can surface as an unknown name in the script;
    // the refusal may therefore begin with "line" as well as "header line".
    for (size_t n = 0; n < header.size(); ++n)
        check(script, header.substr(0, n), "header", n);
}

// ---- Grammar --------------------------------------------------------------------

struct StringCase
{
    const char* pszName;
    const char* pszEntry; // what follows the id in the string table
    // A std::string and not a C string, because one expected value holds a zero byte: built with
    // an explicit length of 4, it is 'A', 'B', 0, 'x', and a plain literal would end after the
    // 'B'.
    std::string expected;
};

// The digit limits decide where an escape ends. "\x414" takes 41, the letter A, and leaves the 4
// as text; "\1011" takes octal 101, again A, and leaves a 1. With the L prefix four hex digits are
// read as a UTF-16 unit, and D83D with DE00 must combine into the single code point U+1F600,
// stored as four UTF-8 bytes. Raw literals keep the backslashes for the parser; the
// line-continuation case needs an ordinary literal with real newlines.
const StringCase kStringCases[] = {
    {"doubled quote", R"("say ""hi""")", "say \"hi\""},
    {"backslash quote", R"("a\"b")", "a\"b"},
    {"control escapes", R"("a\nb\tc\rd\\e\af")", "a\nb\tc\rd\\e\af"},
    {"hex, octal and zero bytes", R"("\x41\102\0x")", std::string("AB\0x", 4)},
    {"hex takes two digits at most", R"("\x414")", "A4"},
    {"octal takes three digits at most", R"("\1011")", "A1"},
    {"UTF-8 text kept", R"("计算 MD5")", "计算 MD5"},
    {"escaped bytes are UTF-8 too", R"("\xe4\xb8\xad")", "中"},
    {"wide escapes are code units", R"(L"\x4e2d\x6587")", "中文"},
    {"wide surrogate pair", R"(L"\xD83D\xDE00")", "\xF0\x9F\x98\x80"},
    {"unknown escape kept", R"("C:\q")", "C:\\q"},
    {"adjacent strings join", R"("one" "two")", "onetwo"},
    {"comma after the id", R"(, "after comma")", "after comma"},
    {"backslash-newline continues", "\"first \\\nsecond\"", "first second"},
    {"empty", R"("")", ""},
};

TEST(ResourceScript, StringsFollowTheResourceCompilersRules)
{
    for (const StringCase& c : kStringCases)
    {
        SCOPED_TRACE(c.pszName);
        ResourceScript rs;
        std::string error;
        // The entry is put straight after the id, which lets a case begin with its own comma. The
        // id is 1 throughout, matching the key expected below.
        std::string script = std::string("STRINGTABLE\nBEGIN\n    1 ") + c.pszEntry + "\nEND\n";
        ASSERT_TRUE(ParseResourceScript(script, kHeader, &rs, &error)) << error;
        // A map with exactly one entry also shows that adjacent strings were joined into one text
        // instead of being taken as two.
        EXPECT_EQ(rs.strings, (std::map<int, std::string>{{1, c.expected}}));
    }
}

struct ControlCase
{
    const char* pszStatement;
    ExpectedControl expected;
};

// The short statements bring styles of their own, and the rows pin down which: LTEXT implies
// WS_GROUP, PUSHBUTTON implies WS_TABSTOP, GROUPBOX neither. NOT removes an implied style too, as
// with WS_BORDER on EDITTEXT. ICON without a size is expected to give 0 by 0, and a class may be a
// quoted name, a bare word or a number such as 0x82 for Static. In the SysLink row the trailing 99
// and the BEGIN block must be read past without upsetting the control.
const ControlCase kControlCases[] = {
    {R"(LTEXT "Name:", 10, 1, 2, 30, 8)",
     {"10",
      10,
      "Static",
      "Name:",
      0,
      1,
      2,
      30,
      8,
      {"WS_CHILD", "WS_VISIBLE", "SS_LEFT", "WS_GROUP"},
      {}}},
    {R"(RTEXT "Right", 11, 1, 2, 3, 4, NOT WS_GROUP)",
     {"11", 11, "Static", "Right", 0, 1, 2, 3, 4, {"WS_CHILD", "WS_VISIBLE", "SS_RIGHT"}, {}}},
    {R"(CTEXT "Mid", IDC_STATIC, 1, 2, 3, 4, SS_NOPREFIX)",
     {"IDC_STATIC",
      -1,
      "Static",
      "Mid",
      0,
      1,
      2,
      3,
      4,
      {"WS_CHILD", "WS_VISIBLE", "SS_CENTER", "WS_GROUP", "SS_NOPREFIX"},
      {}}},
    {R"(PUSHBUTTON "Go", IDC_BASE + 2, 1, 2, 3, 4, WS_DISABLED, WS_EX_STATICEDGE)",
     {"IDC_BASE + 2",
      2002,
      "Button",
      "Go",
      0,
      1,
      2,
      3,
      4,
      {"WS_CHILD", "WS_VISIBLE", "BS_PUSHBUTTON", "WS_TABSTOP", "WS_DISABLED"},
      {"WS_EX_STATICEDGE"}}},
    {R"(DEFPUSHBUTTON "OK", IDOK, 1, 2, 3, 4)",
     {"IDOK",
      1,
      "Button",
      "OK",
      0,
      1,
      2,
      3,
      4,
      {"WS_CHILD", "WS_VISIBLE", "BS_DEFPUSHBUTTON", "WS_TABSTOP"},
      {}}},
    {R"(EDITTEXT 12, 1, 2, 3, 4, ES_AUTOHSCROLL | NOT WS_BORDER)",
     {"12",
      12,
      "Edit",
      "",
      0,
      1,
      2,
      3,
      4,
      {"WS_CHILD", "WS_VISIBLE", "ES_LEFT", "WS_TABSTOP", "ES_AUTOHSCROLL"},
      {}}},
    {R"(ICON IDI_X, 13, 5, 6)",
     {"13", 13, "Static", "", 7, 5, 6, 0, 0, {"WS_CHILD", "WS_VISIBLE", "SS_ICON"}, {}}},
    {R"(ICON 7, 14, 5, 6, 20, 20, SS_CENTERIMAGE, WS_EX_TRANSPARENT)",
     {"14",
      14,
      "Static",
      "",
      7,
      5,
      6,
      20,
      20,
      {"WS_CHILD", "WS_VISIBLE", "SS_ICON", "SS_CENTERIMAGE"},
      {"WS_EX_TRANSPARENT"}}},
    {R"(AUTOCHECKBOX "Check", 15, 1, 2, 3, 4)",
     {"15",
      15,
      "Button",
      "Check",
      0,
      1,
      2,
      3,
      4,
      {"WS_CHILD", "WS_VISIBLE", "BS_AUTOCHECKBOX", "WS_TABSTOP"},
      {}}},
    {R"(GROUPBOX "Group", 16, 1, 2, 3, 4)",
     {"16", 16, "Button", "Group", 0, 1, 2, 3, 4, {"WS_CHILD", "WS_VISIBLE", "BS_GROUPBOX"}, {}}},
    {R"(LISTBOX 17, 1, 2, 3, 4, WS_VSCROLL)",
     {"17",
      17,
      "ListBox",
      "",
      0,
      1,
      2,
      3,
      4,
      {"WS_CHILD", "WS_VISIBLE", "LBS_NOTIFY", "WS_BORDER", "WS_VSCROLL"},
      {}}},
    // CONTROL implies WS_CHILD | WS_VISIBLE too, so NOT can take them away.
    {R"(CONTROL "Hidden", 18, "Button", BS_AUTOCHECKBOX | NOT WS_VISIBLE, 1, 2, 3, 4)",
     {"18", 18, "Button", "Hidden", 0, 1, 2, 3, 4, {"WS_CHILD", "BS_AUTOCHECKBOX"}, {}}},
    // NOT acts where it is written: a later name puts the style back.
    {R"(CONTROL "", 19, BUTTON, NOT WS_CHILD | WS_CHILD | WS_TABSTOP | NOT WS_TABSTOP, 1, 2, 3, 4)",
     {"19", 19, "Button", "", 0, 1, 2, 3, 4, {"WS_CHILD", "WS_VISIBLE"}, {}}},
    {"CONTROL \"Link\", 20, \"SysLink\", WS_TABSTOP, 1, 2, 3, 4, WS_EX_NOPARENTNOTIFY, 99\n"
     "    BEGIN\n        1, 2\n    END",
     {"20",
      20,
      "SysLink",
      "Link",
      0,
      1,
      2,
      3,
      4,
      {"WS_CHILD", "WS_VISIBLE", "WS_TABSTOP"},
      {"WS_EX_NOPARENTNOTIFY"}}},
    {R"(CONTROL 7, 21, 0x82, SS_ICON | 0, -1, 2, 3, 4)",
     {"21", 21, "Static", "", 7, -1, 2, 3, 4, {"WS_CHILD", "WS_VISIBLE", "SS_ICON"}, {}}},
};

TEST(ResourceScript, ControlStatementsGiveClassStylesAndLayout)
{
    for (const ControlCase& c : kControlCases)
    {
        SCOPED_TRACE(c.pszStatement);
        ResourceScript rs;
        std::string error;
        std::string script =
            std::string("IDD_X DIALOGEX 0, 0, 100, 50\nBEGIN\n    ") + c.pszStatement + "\nEND\n";
        ASSERT_TRUE(ParseResourceScript(script, kHeader, &rs, &error)) << error;
        // Checked first because operator[] on the next line would create an empty dialog for a
        // missing key. The key 10 is the value kHeader gives IDD_X.
        ASSERT_EQ(rs.dialogs.count(10), 1u);
        const std::vector<DialogControl>& controls = rs.dialogs[10].controls;
        // Besides guarding controls[0], this shows that a data block after a CONTROL isn't
        // mistaken for a second control.
        ASSERT_EQ(controls.size(), 1u);
        ExpectControl(controls[0], c.expected, "");
    }
}

struct DialogCase
{
    const char* pszName;
    const char* pszScript;
    DialogTemplate expected;
    // Just the number of controls; their contents are the business of the control cases above.
    size_t nControls;
};

// Fixes the id at 10 and the name at IDD_X, so a script in the table below has to define its
// dialog under that name. Font values are arguments here, unlike in ShellFontDialog, because the
// cases vary them.
DialogTemplate Dialog(std::array<int, 4> rect, Styles styles, Styles exStyles,
                      const char* pszCaption, int nPointSize, const char* pszFace, int nWeight,
                      bool bItalic, int nCharSet)
{
    DialogTemplate d;
    d.nID = 10;
    d.idName = "IDD_X";
    d.x = rect[0];
    d.y = rect[1];
    d.cx = rect[2];
    d.cy = rect[3];
    d.styles = std::move(styles);
    d.exStyles = std::move(exStyles);
    d.caption = pszCaption;
    d.nPointSize = nPointSize;
    d.fontFace = pszFace;
    d.nWeight = nWeight;
    d.bItalic = bItalic;
    d.nCharSet = nCharSet;
    return d;
}

// Font numbers may be written in several ways: 0x86 is 8 * 16 + 6 = 134, FW_BOLD gives 700 and
// TRUE gives italic. The short FONT form leaves weight, italic and charset at 0. NOT takes away a
// style named earlier in the same statement, so WS_CAPTION is gone from the third case. The byte
// order mark can share a literal with IDD_X because 'I' isn't a hex digit; after "\xBF" a letter
// from A to F would be drawn into the escape.
const DialogCase kDialogCases[] = {
    {"full font, hex charset",
     "IDD_X DIALOGEX 1, 2, 300, 200\n"
     "STYLE DS_SETFONT | WS_POPUP\n"
     "CAPTION \"Hex\"\n"
     "FONT 9, \"Segoe UI\", 700, 1, 0x86\n"
     "BEGIN\nEND\n",
     Dialog({1, 2, 300, 200}, {"DS_SETFONT", "WS_POPUP"}, {}, "Hex", 9, "Segoe UI", 700, true, 134),
     0},
    {"DIALOG with braces, memory flag, MENU, CLASS and a short FONT",
     "IDD_X DIALOG DISCARDABLE 0, 0, 10, 20\n"
     "STYLE WS_POPUP\n"
     "CAPTION \"Old\"\n"
     "MENU IDR_MENU\n"
     "CLASS \"MyClass\"\n"
     "FONT 8, \"MS Sans Serif\"\n"
     "{\n"
     "    LTEXT \"a\", 1, 1, 1, 1, 1\n"
     "}\n",
     Dialog({0, 0, 10, 20}, {"WS_POPUP"}, {}, "Old", 8, "MS Sans Serif", 0, false, 0), 1},
    {"NOT in STYLE, EXSTYLE with =, help id, font names",
     "IDD_X DIALOGEX 0, 0, 10, 20, 77\n"
     "STYLE WS_POPUP | WS_CAPTION | NOT WS_CAPTION | WS_SYSMENU\n"
     "EXSTYLE = WS_EX_TOOLWINDOW | WS_EX_APPWINDOW | NOT WS_EX_APPWINDOW\n"
     "LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL\n"
     "FONT 10, \"Tahoma\", FW_BOLD, TRUE, 1\n"
     "BEGIN\nEND\n",
     Dialog({0, 0, 10, 20}, {"WS_POPUP", "WS_SYSMENU"}, {"WS_EX_TOOLWINDOW"}, "", 10, "Tahoma", 700,
            true, 1),
     0},
    {"comments and preprocessor lines anywhere",
     "// the dialog\n"
     "#define LOCAL_ONLY 5\n"
     "IDD_X DIALOGEX 0, 0, /* width */ 10, 20 // trailing\n"
     "/* a comment\n"
     "   over lines */\n"
     "CAPTION \"no // comment /* here */\"\n"
     "BEGIN // open\n"
     "#define LOCAL_TWO 2\n"
     "    CONTROL \"a\", 1, \"Static\", SS_LEFT, /* x */ 1, 2, 3, 4\n"
     "    LTEXT \"b\", 2, 1, 2, 3, 4 // last\n"
     "END\n",
     Dialog({0, 0, 10, 20}, {}, {}, "no // comment /* here */", 0, "", 0, false, 0), 2},
    {"byte order mark and CRLF line ends",
     "\xEF\xBB\xBFIDD_X DIALOGEX 0, 0, 10, 20\r\n"
     "CAPTION \"crlf\"\r\n"
     "BEGIN\r\n"
     "    LTEXT \"b\", 2, 1, 2, 3, 4\r\n"
     "END\r\n",
     Dialog({0, 0, 10, 20}, {}, {}, "crlf", 0, "", 0, false, 0), 1},
};

TEST(ResourceScript, DialogHeadersReadEveryOption)
{
    for (const DialogCase& c : kDialogCases)
    {
        SCOPED_TRACE(c.pszName);
        ResourceScript rs;
        std::string error;
        ASSERT_TRUE(ParseResourceScript(c.pszScript, kHeader, &rs, &error)) << error;
        // Makes begin() below valid to read, and shows that nothing else in the script, such as a
        // comment or a #define, was taken for another dialog.
        ASSERT_EQ(rs.dialogs.size(), 1u);
        ExpectDialog(rs.dialogs.begin()->second, c.expected);
        EXPECT_EQ(rs.dialogs.begin()->second.controls.size(), c.nControls);
    }
}

// Each of these sits before a one-line string table; it must be passed over
// without being recorded and without taking the string table with it.
const char* const kSkippedResources[] = {
    "VS_VERSION_INFO VERSIONINFO\n"
    " FILEVERSION 1,0,3,0\n"
    " PRODUCTVERSION 1,0,3,0\n"
    " FILEFLAGSMASK 0x3fL\n"
    " FILEFLAGS 0x0L\n"
    " FILEOS VOS_NT_WINDOWS32\n"
    " FILETYPE VFT_APP\n"
    "BEGIN\n"
    "    BLOCK \"StringFileInfo\"\n"
    "    BEGIN\n"
    "        BLOCK \"080404b0\"\n"
    "        BEGIN\n"
    "            VALUE \"FileVersion\", \"1.0.3.0\"\n"
    "            VALUE \"ProductName\", \"Kelo MD5 计算工具\"\n"
    "        END\n"
    "    END\n"
    "    BLOCK \"VarFileInfo\"\n"
    "    BEGIN\n"
    "        VALUE \"Translation\", 0x804, 1200\n"
    "    END\n"
    "END\n",
    "1 24 \"kelomd5.manifest\"\n",
    "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST res\\kelomd5.manifest\n",
    "IDB_LOGO BITMAP DISCARDABLE \"res\\\\logo.bmp\"\n",
    "IDR_DATA RCDATA { 1, 2, \"three\" }\n",
    "IDR_MENU MENU\n"
    "BEGIN\n"
    "    POPUP \"&File\"\n"
    "    BEGIN\n"
    "        MENUITEM \"E&xit\", 1\n"
    "        MENUITEM SEPARATOR\n"
    "    END\n"
    "END\n",
    "IDR_ACCEL ACCELERATORS\nBEGIN\n    \"C\", 1, VIRTKEY, CONTROL, NOINVERT\nEND\n",
    "1 TEXTINCLUDE\nBEGIN\n    \"resource.h\\0\"\nEND\n",
    "LANGUAGE LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED\n",
    "#include <windows.h>\n#pragma code_page(65001)\n#define LONG_ONE \\\n    1\n",
};

// Names like IDB_LOGO and IDR_DATA have no #define in kHeader, yet these scripts must parse: an
// unknown name is an error for a dialog, icon or string id, but not for a resource that is passed
// over.
TEST(ResourceScript, OtherResourcesAreSkippedWithoutLosingWhatFollows)
{
    for (const char* pszSkipped : kSkippedResources)
    {
        SCOPED_TRACE(pszSkipped);
        ResourceScript rs;
        std::string error;
        // Joined without a separator, so an entry in the list has to end with its own newline or
        // STRINGTABLE would become part of its last line.
        std::string script = std::string(pszSkipped) + "STRINGTABLE\nBEGIN\n    1 \"after\"\nEND\n";
        ASSERT_TRUE(ParseResourceScript(script, kHeader, &rs, &error)) << error;
        EXPECT_TRUE(rs.dialogs.empty());
        EXPECT_TRUE(rs.icons.empty());
        EXPECT_EQ(rs.strings, (std::map<int, std::string>{{1, "after"}}));
    }
}

// Covers the optional words between a resource type and its content, and ids given as expressions
// without a comma after them. IDC_BASE is 2000, so "IDC_BASE + 1" is 2001, and "IDC_BASE | 2" is
// 2002 because that bit is clear in 2000.
TEST(ResourceScript, IconsAndStringTablesWithAttributes)
{
    ResourceScript rs;
    std::string error;
    ASSERT_TRUE(ParseResourceScript("IDI_X ICON icons\\plain.ico\n"
                                    "8 ICON DISCARDABLE \"icons/quoted.ico\"\n"
                                    "STRINGTABLE PRELOAD DISCARDABLE\n"
                                    "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
                                    "{\n"
                                    "    IDC_BASE + 1, \"a\"\n"
                                    "    IDC_BASE | 2 \"b\"\n"
                                    "}\n",
                                    kHeader, &rs, &error))
        << error;
    // The unquoted file name keeps its single backslash: outside quotes it is a path separator,
    // not the start of an escape.
    EXPECT_EQ(rs.icons,
              (std::map<int, std::string>{{7, "icons\\plain.ico"}, {8, "icons/quoted.ico"}}));
    EXPECT_EQ(rs.strings, (std::map<int, std::string>{{2001, "a"}, {2002, "b"}}));
}

// The version header's way: text defined once and used in captions, control
// texts and the string table, beside quoted text.
TEST(ResourceScript, HeaderTextMacrosStandWhereStringsDo)
{
    // Takes the place of kHeader, so IDD_X has to be defined again. TITLE is built from other
    // macros and a literal: NAME, " v" and VERSION join into "Kelo v1.0".
    const char* pszHeader = "#define IDD_X 10\n"
                            "#define NAME \"Kelo\"\n"
                            "#define VERSION \"1.0\" /* comment */\n"
                            "#define TITLE NAME \" v\" VERSION\n";
    ResourceScript rs;
    std::string error;
    ASSERT_TRUE(ParseResourceScript("IDD_X DIALOGEX 0, 0, 10, 20\n"
                                    "CAPTION \"About \" TITLE\n"
                                    "BEGIN\n"
                                    "    CONTROL TITLE, 1, \"Static\", SS_LEFT, 1, 2, 3, 4\n"
                                    "    LTEXT NAME \"!\", 2, 1, 2, 3, 4\n"
                                    "END\n"
                                    "STRINGTABLE\nBEGIN\n"
                                    "    1 \"&\" TITLE\n    2 VERSION\n"
                                    "END\n",
                                    pszHeader, &rs, &error))
        << error;
    ASSERT_EQ(rs.dialogs.count(10), 1u);
    const DialogTemplate& d = rs.dialogs[10];
    EXPECT_EQ(d.caption, "About Kelo v1.0");
    ASSERT_EQ(d.controls.size(), 2u);
    EXPECT_EQ(d.controls[0].text, "Kelo v1.0");
    // The first operand of CONTROL can be a text or an icon id. TITLE is a bare name like an icon
    // id would be, so this checks that its value decides and no icon is recorded.
    EXPECT_EQ(d.controls[0].nIconID, 0);
    EXPECT_EQ(d.controls[1].text, "Kelo!");
    // Strings run on without separators, so the number 2 is what ends the first entry: "&" and
    // TITLE join, then a new entry starts with VERSION.
    EXPECT_EQ(rs.strings, (std::map<int, std::string>{{1, "&Kelo v1.0"}, {2, "1.0"}}));
}

TEST(ResourceScript, HeaderValuesAndBuiltinIds)
{
    // A value may be hex, bracketed, negative, suffixed with L, continued on the next line or
    // computed from an earlier name: IDC_C is 0x10 + 2 = 18. RESOURCE_H has no value at all and
    // must not be refused.
    const char* pszHeader = "// ids\n"
                            "#ifndef RESOURCE_H\n"
                            "#define RESOURCE_H\n"
                            "#define IDC_A 0x10 /* hex */\n"
                            "#define IDC_B (-1)\n"
                            "#define IDC_C (IDC_A + 2)\n"
                            "#define IDC_D \\\n"
                            "    40\n"
                            "#define IDC_E 5L\n"
                            "#endif\n";
    ResourceScript rs;
    std::string error;
    ASSERT_TRUE(ParseResourceScript("STRINGTABLE\nBEGIN\n"
                                    "    IDC_A \"a\"\n    IDC_B \"b\"\n    IDC_C \"c\"\n"
                                    "    IDC_D \"d\"\n    IDC_E \"e\"\n"
                                    "    IDOK \"ok\"\n    IDCANCEL \"cancel\"\n"
                                    "END\n",
                                    pszHeader, &rs, &error))
        << error;
    // IDOK and IDCANCEL appear in no #define of this header, so 1 and 2 must come from the parser
    // itself. The -1 shows that a negative string id is accepted.
    EXPECT_EQ(rs.strings,
              (std::map<int, std::string>{
                  {16, "a"}, {-1, "b"}, {18, "c"}, {40, "d"}, {5, "e"}, {1, "ok"}, {2, "cancel"}}));
}

// ---- Refusals -------------------------------------------------------------------

struct BadCase
{
    const char* pszName;
    // Held as a std::string because many rows are assembled at start-up by InDialog, and one of
    // them is over 200,000 characters long.
    std::string script;
    const char* pszHeader; // nullptr: kHeader
    const char* pszLine;   // how the message must start
    const char* pszDetail; // and what it must mention
};

std::string InDialog(const std::string& statement)
{
    return "IDD_X DIALOGEX 0, 0, 10, 10\nBEGIN\n    " + statement + "\nEND\n";
}

const BadCase kBadCases[] = {
    {"undefined control id", InDialog(R"(CONTROL "a", IDC_NOPE, "Static", SS_LEFT, 1, 2, 3, 4)"),
     nullptr, "line 3: ", "IDC_NOPE"},
    {"undefined dialog id", "IDD_NOPE DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n", nullptr,
     "line 1: ", "IDD_NOPE"},
    {"undefined icon in control text",
     InDialog(R"(CONTROL IDI_NOPE, 5, "Static", SS_ICON, 1, 2, 3, 4)"), nullptr,
     "line 3: ", "IDI_NOPE"},
    {"undefined string id", "STRINGTABLE\nBEGIN\n    IDS_NOPE \"x\"\nEND\n", nullptr,
     "line 3: ", "IDS_NOPE"},
    {"string cut by a newline", "IDD_X DIALOGEX 0, 0, 1, 1\nCAPTION \"Kelo\nMD5\"\nBEGIN\nEND\n",
     nullptr, "line 2: ", "quote"},
    {"string cut by the end", "STRINGTABLE\nBEGIN\n    1 \"abc", nullptr, "line 3: ", "quote"},
    {"dialog without END", "IDD_X DIALOGEX 0, 0, 1, 1\nBEGIN\n    LTEXT \"a\", 1, 1, 2, 3, 4\n",
     nullptr, "line 2: ", "END"},
    {"nested block without END",
     "VS_VERSION_INFO VERSIONINFO\nFILEVERSION 1,0,0,1\nBEGIN\n    BLOCK \"x\"\n    BEGIN\n"
     "    END\n",
     nullptr, "line 3: ", "END"},
    {"CONTROL cut short", InDialog(R"(CONTROL "a", 5, "Static", SS_LEFT, 1, 2)"), nullptr,
     "line 4: ", "expected ','"},
    {"CONTROL cut by the end", "IDD_X DIALOGEX 0, 0, 1, 1\nBEGIN\n    CONTROL \"a\", 5,\n", nullptr,
     "line 3: ", "class"},
    {"numeric style", InDialog(R"(CONTROL "", 5, "Static", 0x50000000, 1, 2, 3, 4)"), nullptr,
     "line 3: ", "numeric style 0x50000000"},
    {"unknown dialog option", "IDD_X DIALOGEX 0, 0, 1, 1\nSTYLES WS_POPUP\nBEGIN\nEND\n", nullptr,
     "line 2: ", "STYLES"},
    {"unknown control statement", InDialog(R"(BUTTON "x", 1, 1, 2, 3, 4)"), nullptr,
     "line 3: ", "BUTTON"},
    {"unquoted unknown class", InDialog(R"(CONTROL "x", 1, SysLink, 0, 1, 2, 3, 4)"), nullptr,
     "line 3: ", "SysLink"},
    {"name without a type", "IDD_X\nIDD_X DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n", nullptr,
     "line 1: ", "resource type"},
    {"END at the top", "STRINGTABLE\nBEGIN\nEND\nEND\n", nullptr, "line 4: ", "END"},
    {"comment without its end", "// fine\n/* never closed\n\n", nullptr, "line 2: ", "*/"},
    {"another code page", "#pragma code_page(936)\n", nullptr, "line 1: ", "code_page(936)"},
    {"dialog defined twice",
     "IDD_X DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n10 DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n", nullptr,
     "line 4: ", "second dialog with id 10"},
    {"string defined twice", "STRINGTABLE\nBEGIN\n    1 \"a\"\n    1 \"b\"\nEND\n", nullptr,
     "line 4: ", "second string with id 1"},
    {"number too large", InDialog(R"(LTEXT "a", 99999999999, 1, 2, 3, 4)"), nullptr,
     "line 3: ", "too large"},
    {"malformed number", InDialog(R"(LTEXT "a", 12abc, 1, 2, 3, 4)"), nullptr, "line 3: ", "12abc"},
    {"value beyond an int", InDialog(R"(LTEXT "a", 0xFFFFFFFF + 0xFFFFFFFF, 1, 2, 3, 4)"), nullptr,
     "line 3: ", "range"},
    {"nesting deep enough to exhaust the stack",
     InDialog("LTEXT \"a\", " + std::string(100000, '(') + "1" + std::string(100000, ')') +
              ", 1, 2, 3, 4"),
     nullptr, "line 3: ", "nested"},
    {"\\x without digits", "STRINGTABLE\nBEGIN\n    1 \"\\xg\"\nEND\n", nullptr, "line 3: ", "\\x"},
    {"skipped resource without BEGIN", "IDR_X RCDATA\nIDD_X DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n",
     nullptr, "line 1: ", "BEGIN"},
    {"icon without a file", "IDI_X ICON\n", nullptr, "line 1: ", "file"},
    {"icon named by a string", "\"APP\" ICON \"a.ico\"\n", nullptr, "line 1: ", "numeric id"},
    {"header value not understood", "", "#define IDC_A 1\n#define IDC_B oops\n",
     "header line 2: ", "oops"},
    {"header line that is not a directive", "", "// ids\nint x;\n", "header line 2: ", "#define"},
    {"header macro with arguments", "", "#define MAKE(x) (x)\n", "header line 1: ", "arguments"},
    {"header comment without its end", "", "#define A 1\n/* open\n", "header line 2: ", "*/"},
    {"text macro where a number belongs", InDialog(R"(LTEXT "a", TITLE, 1, 2, 3, 4)"),
     "#define IDD_X 10\n#define TITLE \"t\"\n", "line 3: ", "TITLE"},
    {"undefined name where text belongs", "IDD_X DIALOGEX 0, 0, 1, 1\nCAPTION NOPE\nBEGIN\nEND\n",
     nullptr, "line 2: ", "NOPE"},
    {"header text followed by a number", "", "#define T \"a\" 5\n",
     "header line 1: ", "value of T"},
};

TEST(ResourceScript, RefusesWhatItDoesNotUnderstandNamingTheLine)
{
    for (const BadCase& c : kBadCases)
    {
        SCOPED_TRACE(c.pszName);
        ResourceScript rs;
        rs.strings[999] = "untouched";
        std::string error;
        // The checks in this loop are EXPECTs, so one wrong case doesn't keep the later ones from
        // running. Rows with an empty script test the header alone, which must be refused even
        // when no script uses it.
        EXPECT_FALSE(
            ParseResourceScript(c.script, c.pszHeader ? c.pszHeader : kHeader, &rs, &error));
        // The message must begin with the expected position; the detail on the next line may stand
        // anywhere in it, which leaves the wording free to change.
        EXPECT_EQ(error.rfind(c.pszLine, 0), 0u) << error;
        EXPECT_NE(error.find(c.pszDetail), std::string::npos) << error;
        // Fails both if the marker was lost and if strings from the refused script were added
        // beside it.
        EXPECT_EQ(rs.strings, (std::map<int, std::string>{{999, "untouched"}}));
    }
}
} // namespace
