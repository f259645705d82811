// The portable lane kernel: a few scalar MD5 streams stepped side by side, so
// that each step of one fills the time the others wait on their own chains.
// Three measured fastest: a fourth runs out of registers. Built without the
// vectoriser (see CMakeLists.txt), which packs the streams into SSE registers
// one word at a time and ends up slower than one stream.
#include "digest/md5_lanes_kernels.h"

#include "digest/md5_lanes_rounds.h"

namespace
{

template <int kStreams> struct Streams
{
    struct V
    {
        uint32_t v[kStreams];
    };
    static V Add(V a, V b)
    {
#pragma GCC unroll 8
        for (int i = 0; i < kStreams; ++i)
        {
            a.v[i] += b.v[i];
        }
        return a;
    }
    static V AddConst(V a, uint32_t k)
    {
#pragma GCC unroll 8
        for (int i = 0; i < kStreams; ++i)
        {
            a.v[i] += k;
        }
        return a;
    }
    static void Barrier(V& a)
    {
#pragma GCC unroll 8
        for (int i = 0; i < kStreams; ++i)
        {
            asm("" : "+r"(a.v[i]));
        }
    }
    static V F(V b, V c, V d)
    {
#pragma GCC unroll 8
        for (int i = 0; i < kStreams; ++i)
        {
            b.v[i] = d.v[i] ^ (b.v[i] & (c.v[i] ^ d.v[i]));
        }
        return b;
    }
    static V G(V b, V c, V d)
    {
#pragma GCC unroll 8
        for (int i = 0; i < kStreams; ++i)
        {
            b.v[i] = (b.v[i] & d.v[i]) | (c.v[i] & ~d.v[i]);
        }
        return b;
    }
    static V H(V b, V c, V d)
    {
#pragma GCC unroll 8
        for (int i = 0; i < kStreams; ++i)
        {
            b.v[i] = b.v[i] ^ c.v[i] ^ d.v[i];
        }
        return b;
    }
    static V I(V b, V c, V d)
    {
#pragma GCC unroll 8
        for (int i = 0; i < kStreams; ++i)
        {
            b.v[i] = c.v[i] ^ (b.v[i] | ~d.v[i]);
        }
        return b;
    }
    template <int s> static V Rotl(V a)
    {
#pragma GCC unroll 8
        for (int i = 0; i < kStreams; ++i)
        {
            a.v[i] = (a.v[i] << s) | (a.v[i] >> (32 - s));
        }
        return a;
    }
};

// Byte by byte so it reads little-endian on any host and never needs
// alignment; GCC makes one load of it on x86.
inline uint32_t LoadLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

void Md5LanesPortable(uint32_t state[4][kMd5LanesMax],
                      const unsigned char* const ppBlock[kMd5LanesMax], size_t nBlocks)
{
    using Ops = Streams<kMd5LanesPortable>;
    Ops::V s[4];
    for (int w = 0; w < 4; ++w)
    {
#pragma GCC unroll 8
        for (int i = 0; i < kMd5LanesPortable; ++i)
        {
            s[w].v[i] = state[w][i];
        }
    }
    for (size_t n = 0; n < nBlocks; ++n)
    {
        Ops::V x[16];
        for (int j = 0; j < 16; ++j)
        {
#pragma GCC unroll 8
            for (int i = 0; i < kMd5LanesPortable; ++i)
            {
                x[j].v[i] = LoadLe32(ppBlock[i] + 64 * n + 4 * j);
            }
        }
        Md5LaneRounds<Ops>(s, x);
    }
    for (int w = 0; w < 4; ++w)
    {
#pragma GCC unroll 8
        for (int i = 0; i < kMd5LanesPortable; ++i)
        {
            state[w][i] = s[w].v[i];
        }
    }
}
