// The AVX-512 lane kernels: 16 lanes in zmm registers, and 32 lanes as two
// groups of 16 stepped side by side.
#include "digest/md5_lanes_kernels.h"

// GCC 12's own AVX-512 header trips this warning on its undefined-vector
// placeholders (GCC bug 105593).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

// Everything below, the steps included, is compiled for AVX-512F; the engine
// calls it only on a CPU that has it.
#pragma GCC push_options
#pragma GCC target("avx512f")

#include "digest/md5_lanes_rounds.h"

namespace
{

struct Zmm
{
    using V = __m512i;
    static V Add(V a, V b) { return _mm512_add_epi32(a, b); }
    static V AddConst(V a, uint32_t k) { return _mm512_add_epi32(a, _mm512_set1_epi32(int(k))); }
    static void Barrier(V& a) { asm("" : "+v"(a)); }
    // Truth tables over (b, c, d): b ? c : d, d ? b : c, b ^ c ^ d, c ^ (b | ~d).
    static V F(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, 0xca); }
    static V G(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, 0xe4); }
    static V H(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, 0x96); }
    static V I(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, 0x39); }
    template <int s> static V Rotl(V a) { return _mm512_rol_epi32(a, s); }
};

// Word j of every lane's block to put(j, word), from sixteen lanes' blocks at
// pp[i] + offset. A whole block fills one register, so sixteen plain loads and
// a 16 x 16 transpose in four rounds of shuffles do it without a gather.
template <class Put>
[[gnu::always_inline]] inline void LoadWords(const unsigned char* const* pp, size_t offset, Put put)
{
    __m512i r[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i)
    {
        r[i] = _mm512_loadu_si512(pp[i] + offset);
    }
    // Pairs of rows interleaved by words, then by pairs of words: afterwards
    // the 128-bit quarter q of t[4k + j] holds word 4q + j of rows 4k to 4k + 3.
    __m512i t[16];
#pragma GCC unroll 16
    for (int k = 0; k < 8; ++k)
    {
        t[2 * k] = _mm512_unpacklo_epi32(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm512_unpackhi_epi32(r[2 * k], r[2 * k + 1]);
    }
#pragma GCC unroll 16
    for (int k = 0; k < 4; ++k)
    {
        r[4 * k] = _mm512_unpacklo_epi64(t[4 * k], t[4 * k + 2]);
        r[4 * k + 1] = _mm512_unpackhi_epi64(t[4 * k], t[4 * k + 2]);
        r[4 * k + 2] = _mm512_unpacklo_epi64(t[4 * k + 1], t[4 * k + 3]);
        r[4 * k + 3] = _mm512_unpackhi_epi64(t[4 * k + 1], t[4 * k + 3]);
    }
// Then the quarters: a 4 x 4 transpose of 128-bit blocks for each j.
#pragma GCC unroll 16
    for (int j = 0; j < 4; ++j)
    {
        const __m512i lo01 = _mm512_shuffle_i32x4(r[j], r[4 + j], 0x44);
        const __m512i hi01 = _mm512_shuffle_i32x4(r[j], r[4 + j], 0xee);
        const __m512i lo23 = _mm512_shuffle_i32x4(r[8 + j], r[12 + j], 0x44);
        const __m512i hi23 = _mm512_shuffle_i32x4(r[8 + j], r[12 + j], 0xee);
        put(j, _mm512_shuffle_i32x4(lo01, lo23, 0x88));
        put(4 + j, _mm512_shuffle_i32x4(lo01, lo23, 0xdd));
        put(8 + j, _mm512_shuffle_i32x4(hi01, hi23, 0x88));
        put(12 + j, _mm512_shuffle_i32x4(hi01, hi23, 0xdd));
    }
}

} // namespace

void Md5LanesAvx512(uint32_t state[4][kMd5LanesMax],
                    const unsigned char* const ppBlock[kMd5LanesMax], size_t nBlocks)
{
    __m512i s[4];
    for (int w = 0; w < 4; ++w)
    {
        s[w] = _mm512_loadu_si512(state[w]);
    }
    for (size_t n = 0; n < nBlocks; ++n)
    {
        __m512i x[16];
        LoadWords(ppBlock, 64 * n, [&](int j, __m512i w) { x[j] = w; });
        Md5LaneRounds<Zmm>(s, x);
    }
    for (int w = 0; w < 4; ++w)
    {
        _mm512_storeu_si512(state[w], s[w]);
    }
}

void Md5LanesAvx512x2(uint32_t state[4][kMd5LanesMax],
                      const unsigned char* const ppBlock[kMd5LanesMax], size_t nBlocks)
{
    using Ops = Md5LanesTwice<Zmm>;
    Ops::V s[4];
    for (int w = 0; w < 4; ++w)
    {
        s[w] = {_mm512_loadu_si512(state[w]), _mm512_loadu_si512(state[w] + 16)};
    }
    for (size_t n = 0; n < nBlocks; ++n)
    {
        Ops::V x[16];
        LoadWords(ppBlock, 64 * n, [&](int j, __m512i w) { x[j].x = w; });
        LoadWords(ppBlock + 16, 64 * n, [&](int j, __m512i w) { x[j].y = w; });
        Md5LaneRounds<Ops>(s, x);
    }
    for (int w = 0; w < 4; ++w)
    {
        _mm512_storeu_si512(state[w], s[w].x);
        _mm512_storeu_si512(state[w] + 16, s[w].y);
    }
}

#pragma GCC pop_options
