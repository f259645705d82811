// Narrow strings are in the system's code page, UTF-8 here. Only what is shown
// is converted: a name that is not valid UTF-8 shows replacement characters but
// reaches the C library unchanged.
#pragma once

#include <QString>

#include <string>

// CR LF, the program's line break, becomes the widgets' LF.
QString FromAnsi(const char* pszText);
std::string ToAnsi(const QString& text);
