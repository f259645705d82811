#include "framework/win32/win32.h"

#include "framework/win32/entry.h"
#include "framework/win32/native_text.h"

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Not the ANSI command line: the system has already converted it, and a path
    // the code page cannot hold would name nothing, or another file.
    static const std::string commandLine = CommandLineFromNative(GetCommandLineW());
    return AfxWinMain(commandLine.c_str());
}
