#include "digest/md5.h"

#include "digest/md5_steps.h"

#include <cstring>

namespace
{

// Final feeds a prefix of this, so the message always gains its 0x80 marker.
const unsigned char kPadding[64] = {0x80};

inline uint32_t Rotl(uint32_t x, int s)
{
    return (x << s) | (x >> (32 - s));
}

// Each step takes the message word and constant first: they do not depend on
// the previous step, so the CPU can add them while b is still being computed.
// What is left on b's chain is kept as short as the round function allows.
struct Md5ScalarStep
{
    template <Md5Step s>
    [[gnu::always_inline]] static void Run(uint32_t& a, uint32_t b, uint32_t c, uint32_t d,
                                           const uint32_t x[16])
    {
        // On a copy of a: adding into it through the reference step by step,
        // GCC allocates registers worse, one more spill and reload a block.
        uint32_t t = a + (x[s.word] + s.k);
        if constexpr (s.round == Md5Round::F)
        {
            t += d ^ (b & (c ^ d));
        }
        else if constexpr (s.round == Md5Round::G)
        {
            // (b & d) | (c & ~d) never has both halves set, so the OR is an add
            // and the half without b joins t before b is ready.
            t += c & ~d;
            t += b & d;
        }
        else if constexpr (s.round == Md5Round::H)
        {
            t += b ^ (c ^ d);
        }
        else
        {
            t += c ^ (b | ~d);
        }
        a = Rotl(t, s.shift) + b;
    }
};

// Byte by byte so it reads little-endian on any host and never needs alignment;
// GCC turns it into a single load on x86.
inline uint32_t LoadLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Inlined into Update's block loop so A..D carry over in registers from one
// block to the next rather than being reloaded from the context: about 5% faster.
[[gnu::always_inline]] inline void Md5Transform(Md5Context* pContext, const unsigned char block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
    {
        x[i] = LoadLe32(block + 4 * i);
    }

    uint32_t a = pContext->state[0];
    uint32_t b = pContext->state[1];
    uint32_t c = pContext->state[2];
    uint32_t d = pContext->state[3];

    Md5Steps<Md5ScalarStep>(a, b, c, d, x);

    pContext->state[0] += a;
    pContext->state[1] += b;
    pContext->state[2] += c;
    pContext->state[3] += d;
}

} // namespace

void Md5Init(Md5Context* pContext)
{
    pContext->count[0] = 0;
    pContext->count[1] = 0;
    pContext->state[0] = 0x67452301;
    pContext->state[1] = 0xefcdab89;
    pContext->state[2] = 0x98badcfe;
    pContext->state[3] = 0x10325476;
}

void Md5Update(Md5Context* pContext, const unsigned char* pData, int nLength)
{
    if (nLength <= 0)
    {
        return;
    }

    unsigned int index = (pContext->count[0] >> 3) & 63;
    const uint32_t bits = uint32_t(nLength) << 3;
    pContext->count[0] += bits;
    pContext->count[1] += uint32_t(nLength) >> 29;
    if (pContext->count[0] < bits)
    {
        ++pContext->count[1];
    }

    unsigned int remaining = unsigned(nLength);
    if (index > 0)
    {
        const unsigned int take = index + remaining <= 64 ? remaining : 64 - index;
        std::memcpy(pContext->buffer + index, pData, take);
        if (index + take < 64)
        {
            return;
        }
        Md5Transform(pContext, pContext->buffer);
        pData += take;
        remaining -= take;
    }

    // Whole blocks are hashed where they lie; copying them first costs a pass over memory.
    while (remaining >= 64)
    {
        Md5Transform(pContext, pData);
        pData += 64;
        remaining -= 64;
    }

    if (remaining > 0)
    {
        std::memcpy(pContext->buffer, pData, remaining);
    }
}

void Md5Final(Md5Context* pContext, unsigned char digest[16])
{
    // Taken before padding, which itself goes through Update and moves the count on.
    unsigned char bitCount[8];
    for (int i = 0; i < 4; ++i)
    {
        bitCount[i] = (unsigned char)(pContext->count[0] >> (8 * i));
        bitCount[4 + i] = (unsigned char)(pContext->count[1] >> (8 * i));
    }

    const unsigned int index = (pContext->count[0] >> 3) & 63;
    const unsigned int padLen = index < 56 ? 56 - index : 120 - index;
    Md5Update(pContext, kPadding, int(padLen));
    Md5Update(pContext, bitCount, 8);

    for (int i = 0; i < 16; ++i)
    {
        digest[i] = (unsigned char)((pContext->state[i / 4] >> (8 * (i % 4))) & 0xFF);
    }
}
