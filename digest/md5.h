// MD5 (RFC 1321) over a context that the caller owns.
//
// Init, then any number of Update calls, then Final once. Nothing allocates,
// nothing fails and nothing is shared, so separate contexts may be used on
// separate threads at once. Final does not reset the context: call Md5Init
// before hashing again.
#pragma once

#include <cstdint>

struct Md5Context
{
    uint32_t count[2]; // bits absorbed so far, modulo 2^64; count[0] is the low word
    uint32_t state[4]; // chaining values A, B, C, D
    unsigned char buffer[64];
};

void Md5Init(Md5Context* pContext);

// A length of zero or less is ignored.
void Md5Update(Md5Context* pContext, const unsigned char* pData, int nLength);

void Md5Final(Md5Context* pContext, unsigned char digest[16]);
