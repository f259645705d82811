/*
 * Joins a digest and a path into one string, and splits it again at the digest's fixed 16 bytes.
 */
#include "hashing/result_shown.h"

std::string PackResultShown(const unsigned char digest[16], std::string_view path)
{
    std::string data(reinterpret_cast<const char*>(digest), 16);
    data += path;
    return data;
}

bool UnpackResultShown(const std::string& data, const unsigned char** ppDigest,
                       std::string_view* pPath)
{
    // Exactly 16 bytes pass, with an empty path.
    if (data.size() < 16)
        return false;
    *ppDigest = reinterpret_cast<const unsigned char*>(data.data());
    *pPath = std::string_view(data).substr(16);
    return true;
}
