// Starting a thread that runs on its own: nobody joins it, and it ends when its
// function returns or with the process.
#pragma once

#include "framework/afx.h"

#include <functional>

// FALSE when the system could not start a thread.
BOOL AfxBeginThread(std::function<void()> fnThread);
