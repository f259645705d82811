// Digests as the tests expect to read them, 32 lowercase hexadecimal digits,
// written out by the tests' own hand rather than by the formatting under test.
#pragma once

#include "digest/md5.h"

#include <cstdio>
#include <string>

// The 16 digest bytes, byte 0 first.
inline std::string DigestHex(const unsigned char* pDigest)
{
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", pDigest[i]);
    return hex;
}

// The MD5 of content, by the single-stream engine that md5_test holds to the
// known answers.
inline std::string Md5Hex(const std::string& content)
{
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, reinterpret_cast<const unsigned char*>(content.data()),
              static_cast<int>(content.size()));
    unsigned char digest[16];
    Md5Final(&context, digest);
    return DigestHex(digest);
}
