// The two conversions of names that the checks and the saving need from the
// window's side, which alone knows the system's code page. The core keeps no
// platform code: it is handed these.
//
// A stored path is what the worker hashed and the result store keeps: on Linux
// the name's bytes, on Windows the program's narrow form (code page, or the
// marked UTF-16 form of framework/win32/native_text.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct NameText
{
    // A stored path as UTF-8, for comparing with a listed name and for saving.
    std::function<std::string(std::string_view)> storedToUtf8;
    // A UTF-8 name in the narrow code page, as a box shows it.
    std::function<std::string(std::string_view)> utf8ToDisplay;
};

// Both conversions leave the bytes as they are: the Linux build, whose code page
// is UTF-8, and the tests.
NameText UnchangedNameText();
