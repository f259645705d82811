// The shown results as a checksum file that md5sum -c and the program's own
// check read back: "digest  path" lines, UTF-8, LF ends; paths relative to the
// saved file's folder where the file lies below it, absolute otherwise; a path
// with a backslash or a line break in the escaped form ('\' first, "\\", "\n",
// "\r"). On Windows the folders are parted by '/' in the file, which Windows
// reads as well and md5sum on Linux too, and which needs no escaping.
//
// The bytes come in pieces, so a million results never sit in memory twice; the
// window's side writes them (a temporary file, renamed over the target).
// Window thread, like the store it reads.
#pragma once

#include "hashing/name_text.h"
#include "hashing/path_style.h"
#include "hashing/result_store.h"

#include <cstddef>
#include <string>
#include <string_view>

// Appends one line for digest and path (UTF-8, as it goes in the file).
void AppendChecksumLine(std::string& out, const unsigned char digest[16], std::string_view path);

// path (absolute, UTF-8) as the file at savedFile lists it: relative to that
// file's folder where it lies below it, else whole; '/' between folders.
std::string ListedPath(std::string_view path, std::string_view savedFile, PathStyle style);

class CChecksumWriter
{
public:
    // savedFile: the absolute path of the file to write, UTF-8. Keeps references
    // to store and names, which must outlive it.
    CChecksumWriter(const CResultStore& store, std::string_view savedFile, const NameText& names,
                    PathStyle style = kNativePathStyle);

    // Appends the next lines, at least nBytes unless the end comes first; false,
    // with nothing appended, once every line has been given:
    //     while (writer.Next(piece)) { write piece; piece.clear(); }
    bool Next(std::string& out, size_t nBytes = 1 << 20);

private:
    const CResultStore& m_store;
    std::string m_savedFile;
    const NameText& m_names;
    PathStyle m_style;
    size_t m_iNext = 0;
};
