// Reads the program's resource script (res/kelomd5.rc), the same file the Windows
// build compiles, so the Qt build's dialogs and strings cannot drift from it.
//
// It reads the dialog templates, the string table and the icon list, and skips
// every other resource (version info, manifest, menus, ...). Styles are kept as
// the names written in the script, plus the styles the resource compiler implies
// for each control statement (WS_CHILD | WS_VISIBLE for all of them, SS_LEFT |
// WS_GROUP for LTEXT, ...); NOT removes a name. Text stays UTF-8, with the
// escapes resolved. Preprocessor lines are skipped, not evaluated: both sides of
// an #if are read. Anything else it does not understand is an error naming the
// line, never a guess.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct DialogControl
{
    std::string text;      // UTF-8, escapes resolved; empty when the text is a resource id
    int nIconID = 0;       // the resource id given as text (an SS_ICON static's icon)
    int nID = 0;           // IDC_STATIC is -1, IDOK 1, IDCANCEL 2
    std::string idName;    // the id as written, e.g. "IDC_RESULT_EDIT", "IDOK", "IDC_STATIC"
    std::string className; // "Static", "Edit", "Button", "RICHEDIT", "msctls_progress32", ...
    std::set<std::string> styles;     // e.g. {"WS_CHILD", "WS_VISIBLE", "SS_ICON"}
    std::set<std::string> exStyles;   // e.g. {"WS_EX_CLIENTEDGE"}
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
};

struct DialogTemplate
{
    int nID = 0;
    std::string idName;
    int x = 0, y = 0, cx = 0, cy = 0;       // dialog units
    std::set<std::string> styles, exStyles; // as written after STYLE and EXSTYLE
    std::string caption;
    int nPointSize = 0;
    std::string fontFace;
    int nWeight = 0;
    bool bItalic = false;
    int nCharSet = 0;
    std::vector<DialogControl> controls; // template order, which is also the tab order
};

struct ResourceScript
{
    std::map<int, DialogTemplate> dialogs;
    std::map<int, std::string> strings; // the string table, UTF-8
    std::map<int, std::string> icons;   // icon id -> file name as written, relative to the script
};

// script: the resource script's text, UTF-8 (#pragma code_page(65001)).
// header: the text of the headers the script includes with #include "...". Their
// `#define NAME value` lines give the symbols; a value is a number (decimal or
// hex), a known symbol, or a +, -, | expression of those, parentheses allowed; or
// text: quoted strings and earlier text macros side by side, which join. A text
// macro stands wherever the script takes a string.
// IDOK, IDCANCEL (and the other standard dialog ids), IDC_STATIC (-1), the FW_*
// font weights, TRUE and FALSE are known even when the header does not define them.
// Returns false with "line N: ..." (or "header line N: ...") in *pError on anything
// it does not understand, and leaves *pScript as it was.
bool ParseResourceScript(const std::string& script, const std::string& header,
                         ResourceScript* pScript, std::string* pError);
