// The result line's pieces: the digest as 32 lowercase hexadecimal digits, then
// the separator, U+3000 in the narrow character set (A1 A1 in GBK, E3 80 80 in
// UTF-8), then the name.
#pragma once

#include <string>

inline constexpr char kIdeographicSpace[] = "\u3000";

// The 16 digest bytes, byte 0 first, two lowercase hexadecimal digits each.
inline void AppendDigestHex(std::string& out, const unsigned char digest[16])
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    // Written whole, then appended once: a line for every file.
    char hex[32];
    for (int i = 0; i < 16; ++i)
    {
        hex[2 * i] = kHexDigits[digest[i] >> 4];
        hex[2 * i + 1] = kHexDigits[digest[i] & 0x0F];
    }
    out.append(hex, sizeof hex);
}
