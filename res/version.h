// The program's version and title: the one place that says them. The code,
// the resource script and the build (which reads the numbers and the date from
// here for the project and its packages) all take them from this file.
#pragma once

#define KELOMD5_VERSION_MAJOR 1
#define KELOMD5_VERSION_MINOR 0
#define KELOMD5_VERSION_PATCH 3
// The three numbers again as text, since the resource compiler cannot turn a
// number into a string; the build stops if the two disagree.
#define KELOMD5_VERSION_TEXT "1.0.3"
// The version block's four-part form.
#define KELOMD5_FILE_VERSION_TEXT KELOMD5_VERSION_TEXT ".0"
// The day this version was released, for the packages' release notes.
#define KELOMD5_RELEASE_DATE "2026-12-14"

#define KELOMD5_PRODUCT_NAME "Kelo MD5 计算工具"
#define KELOMD5_TITLE KELOMD5_PRODUCT_NAME " v" KELOMD5_VERSION_TEXT
