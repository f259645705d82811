/*
 * Builds a NameText whose two functions both return a plain copy of their text.
 */
#include "hashing/name_text.h"

NameText UnchangedNameText()
{
    auto fnSame = [](std::string_view text) { return std::string(text); };
    return NameText{fnSame, fnSame};
}
