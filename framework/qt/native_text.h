// The program's narrow strings to and from the system's own text, here QString;
// framework/win32/native_text.h is the same role on Windows, with the same names.
//
// Narrow strings are in the system's code page, UTF-8 here. Only what is shown
// is converted: a name that is not valid UTF-8 shows replacement characters but
// reaches the C library unchanged.
#pragma once

#include <QString>

#include <string>

// A path in the program's form as the system names it, and back: the name's
// bytes as the file system holds them, whatever their encoding.
QString PathToNative(const char* pszPath);
std::string PathFromNative(const QString& path);

// Text for the screen. CR LF, the program's line break, becomes the widgets' LF.
QString TextToNative(const char* pszText);

// Text as a name or path is shown: the invisible characters that reorder text
// around them (embeddings, overrides, isolates, direction marks) each become a
// visible replacement character, so a name cannot pass for another. One unit
// for one unit: a position in what is shown is the same position in the text.
// Lay it out left to right as well, or a name's first letters set the direction.
QString Shown(QString text);
