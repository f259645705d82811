// The code page is UTF-8 and a path is its name's bytes: nothing to convert.
#include "framework/path_text.h"

std::string AfxPathToUtf8(std::string_view path)
{
    return std::string(path);
}

std::string AfxPathFromUtf8(std::string_view utf8)
{
    return std::string(utf8);
}

std::string AfxUtf8ToDisplay(std::string_view utf8)
{
    return std::string(utf8);
}

std::string AfxTextToUtf8(std::string text)
{
    return text;
}
