// The product title, process-wide: empty until the main dialog's
// initialisation sets it, then the caption of Copy's and the exit
// confirmation's boxes. Window thread only.
#pragma once

#include <string>

// Constant-initialised (std::string's default constructor is constexpr), so it
// is empty before any global object, the application among them, is built.
extern std::string g_strTitle;
