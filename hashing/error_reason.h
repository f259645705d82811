// Why a file could not be read or written, in words the user can act on, with
// the error's number after them. Any thread; no state.
#pragma once

#include <string>

// nError: an errno value (ENOSPC, EACCES, ...); narrow code page.
std::string ErrorReason(int nError);
