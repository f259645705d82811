// Whether a stored file is the one a list names: the list's name (UTF-8, maybe
// with folders, maybe absolute) is the end of the file's path at a folder
// boundary, folders parted by '/' (or '\' too, and letter case ignored, where
// the system does so). A leading "./" names the same file.
#pragma once

#include "hashing/path_style.h"

#include <string>
#include <string_view>

// The form in which names are compared: separators as '/', folded case where
// the system ignores it, no "./" in front.
std::string ComparableName(std::string_view name, PathStyle style);
// Both in ComparableName's form.
bool PathEndsWithName(std::string_view path, std::string_view name);
// The last part of a name in ComparableName's form.
std::string_view LastPart(std::string_view name);
