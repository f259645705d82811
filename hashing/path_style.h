// How paths are spelt on the system the program runs on: which characters part
// folders, and whether names differ by letter case. The checks and the saving
// take it as a parameter, so the tests can try both systems' rules anywhere.
#pragma once

struct PathStyle
{
    bool bBackslashSeparates; // '\' parts folders as '/' does
    bool bIgnoreCase;         // "A.TXT" names a.txt (ASCII letters)
};

constexpr PathStyle kPosixPathStyle{false, false};
constexpr PathStyle kWindowsPathStyle{true, true};
#ifdef _WIN32
constexpr PathStyle kNativePathStyle = kWindowsPathStyle;
#else
constexpr PathStyle kNativePathStyle = kPosixPathStyle;
#endif
