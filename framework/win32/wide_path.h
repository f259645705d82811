// Paths between the program's narrow strings and the system's wide names.
//
// The program keeps every path as an ANSI string, but the code page cannot hold
// every name: the system's conversion turns such a character into '?' or a
// look-alike ("²" into "2"), and the path it gives names nothing, or another
// file. So the back end hands the program a path in the code page only when it
// converts back to the very same wide path; any other path, or one that starts
// with the marker itself, goes as the marker '|' (no path starts with it) and its
// UTF-16 units, four hexadecimal digits each. The file search takes both forms.
// What is shown to the user is the system's ANSI conversion, never looked up.
#pragma once

#include <string>

// The form the program is handed; the file search turns it back into the path.
std::string NarrowPath(const std::wstring& path);
// The wide path of either form; empty when a marked path is malformed.
std::wstring WidePath(const char* pszPath);
// The system's ANSI conversion of a name or path, for display only.
std::string DisplayText(const std::wstring& text);
// The long-path form ("\\?\C:\...", "\\?\UNC\server\..."), which the system
// takes as it stands: no length limit, no name rewritten, so the path must already
// be absolute and tidy. The file search takes a path in this form literally, never
// as a pattern.
std::wstring LongPath(const std::wstring& path);

// The part of a wide command line after the program's own name, as WinMain has
// it, with every stretch between two double quotes (a quoted path, or the text
// around one) in the program's narrow form: the quotes stay where they were.
std::string NarrowCommandLine(const wchar_t* pszCommandLine);
