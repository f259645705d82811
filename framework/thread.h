// Starting threads. The standard library reports a failed start by throwing;
// these give a result instead.
#pragma once

#include "framework/afx.h"

#include <functional>
#include <thread>

// A thread that runs on its own: nobody joins it, and it ends when its function
// returns or with the process. FALSE when the system could not start a thread.
BOOL AfxBeginThread(std::function<void()> fnThread);

// A helper thread whose owner waits for it to end: std::jthread joins when it
// goes away, so the owner makes its function return first. FALSE when the system
// could not start a thread; thread then holds none.
BOOL AfxBeginJoinableThread(std::jthread& thread, std::function<void()> fnThread);
