// Names and text between the program's narrow strings and UTF-8, for checksum
// files and the clipboard, which hold UTF-8, and for the names the program
// keeps and shows. On Linux the code page is UTF-8 and a path is the name's
// bytes, so every conversion keeps the bytes as they are. Any thread; no state.
#pragma once

#include <string>
#include <string_view>

// A path in the program's form (framework/file_find.h) as UTF-8: on Windows the
// real name, which the code page may not hold.
std::string AfxPathToUtf8(std::string_view path);
// A UTF-8 path in the program's form, which the file search and the file reads
// take; on Windows the marked form when the code page cannot hold it.
std::string AfxPathFromUtf8(std::string_view utf8);
// UTF-8 text in the code page, for the screen: what the code page cannot hold
// shows as the system converts it.
std::string AfxUtf8ToDisplay(std::string_view utf8);
// Text from a file as UTF-8: kept when it is valid UTF-8, else taken as the
// code page's (on Windows the ANSI code page).
std::string AfxTextToUtf8(std::string text);
