// The program's narrow strings to and from the system's own text, here wide
// (UTF-16) strings; framework/qt/native_text.h is the same role on Linux, with
// the same names.
//
// The program keeps every path as an ANSI string, but the code page cannot hold
// every name: converted, such a character becomes '?', and the path names nothing
// (or, with the system's best fit, "2" for "²", another file). So the back end
// hands the program a path in the code page only when it converts back to the
// very same wide path; any other path, or one that starts with the marker itself,
// goes as the marker '|' (no path starts with it) and its UTF-16 units, four
// hexadecimal digits each. The file search takes both forms. What is shown to the
// user is the ANSI conversion without best fit, '?' for a character the code page
// lacks, and is never looked up.
#pragma once

#include <string>

// The wide path of either form; empty when a marked path is malformed.
std::wstring PathToNative(const char* pszPath);
// The form the program is handed; the file search turns it back into the path.
std::string PathFromNative(const std::wstring& path);
// The ANSI form of a name, a path or the pane's text, for display and the
// clipboard only: '?' for a character the code page lacks, never a look-alike.
std::string TextFromNative(const std::wstring& text);
// The long-path form ("\\?\C:\...", "\\?\UNC\server\..."), which the system
// takes as it stands: no length limit, no name rewritten, so the path must already
// be absolute and tidy. The file search takes a path in this form literally, never
// as a pattern.
std::wstring LongPath(const std::wstring& path);

// The part of a wide command line after the program's own name, as WinMain has
// it, with every stretch between two double quotes (a quoted path, or the text
// around one) in the program's narrow form: the quotes stay where they were.
std::string CommandLineFromNative(const wchar_t* pszCommandLine);
