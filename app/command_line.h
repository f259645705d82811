// The paths that a command line names, handed to a queue in the order they stand.
#pragma once

#include <functional>

using PathQueue = std::function<void(const char* pszPath)>;

// Windows form: the raw command line after the program's own name. Every
// double-quoted part is one path, an empty pair of quotes an empty path; text
// outside quotes is skipped, a backslash escapes nothing, and an unterminated
// quoted part is not queued.
void QueueCommandLinePaths(const char* pszCmdLine, const PathQueue& queue);

// Linux form: the shell has already split and unquoted the arguments, so each
// argument after the program's name is one path, byte for byte.
void QueueArgumentPaths(int argc, const char* const argv[], const PathQueue& queue);
