// What the worker hands the dialog with each result line (WM_RESULT_SHOWN, in
// hashing/file_report.h): the file's digest and real path, which the dialog
// keeps in its result store (hashing/result_store.h), and in wParam whether a
// check found the digest other than the listed one, so the dialog can mark the
// line. The message comes once the line is in the pane, in the pane's order.
//
// Any thread packs; the window thread unpacks from the lParam it is given.
#pragma once

#include "framework/afx.h"

#include <string>
#include <string_view>

// wParam of WM_RESULT_SHOWN for a line whose file failed a check.
constexpr WPARAM kResultFailedCheck = 1;

// The 16 bytes of the digest, then the path as the file search gave it.
std::string PackResultShown(const unsigned char digest[16], std::string_view path);
// false when data is too short to be a packed result.
bool UnpackResultShown(const std::string& data, const unsigned char** ppDigest,
                       std::string_view* pPath);
