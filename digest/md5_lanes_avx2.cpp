// The AVX2 lane kernels: 8 lanes in ymm registers, and 16 lanes as two groups
// of 8 stepped side by side.
#include "digest/md5_lanes_kernels.h"

#include <immintrin.h>

// Everything below, the steps included, is compiled for AVX2; the engine calls
// it only on a CPU that has it.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "digest/md5_lanes_rounds.h"

namespace
{

// No rotate and no three-input logic before AVX-512: each takes two or three
// instructions, the part that does not wait for b first.
struct Ymm
{
    using V = __m256i;
    static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V AddConst(V a, uint32_t k) { return _mm256_add_epi32(a, _mm256_set1_epi32(int(k))); }
    static void Barrier(V& a) { asm("" : "+x"(a)); }
    static V F(V b, V c, V d)
    {
        return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d)));
    }
    static V G(V b, V c, V d)
    {
        return _mm256_or_si256(_mm256_andnot_si256(d, c), _mm256_and_si256(b, d));
    }
    static V H(V b, V c, V d) { return _mm256_xor_si256(b, _mm256_xor_si256(c, d)); }
    static V I(V b, V c, V d)
    {
        const V notD = _mm256_xor_si256(d, _mm256_set1_epi32(-1));
        return _mm256_xor_si256(c, _mm256_or_si256(b, notD));
    }
    template <int s> static V Rotl(V a)
    {
        return _mm256_or_si256(_mm256_slli_epi32(a, s), _mm256_srli_epi32(a, 32 - s));
    }
};

// Word j of every lane's block into x[j], from eight lanes' blocks at
// pp[i] + offset: two 8 x 8 transposes, words 0 to 7 and 8 to 15.
[[gnu::always_inline]] inline void LoadWords(const unsigned char* const* pp, size_t offset,
                                             __m256i x[16])
{
#pragma GCC unroll 16
    for (int half = 0; half < 2; ++half)
    {
        __m256i r[8];
#pragma GCC unroll 16
        for (int i = 0; i < 8; ++i)
        {
            r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pp[i] + offset + 32 * half));
        }
        // As in the AVX-512 kernel: afterwards the 128-bit half q of u[4k + j]
        // holds word 4q + j of rows 4k to 4k + 3.
        __m256i t[8];
#pragma GCC unroll 16
        for (int k = 0; k < 4; ++k)
        {
            t[2 * k] = _mm256_unpacklo_epi32(r[2 * k], r[2 * k + 1]);
            t[2 * k + 1] = _mm256_unpackhi_epi32(r[2 * k], r[2 * k + 1]);
        }
#pragma GCC unroll 16
        for (int k = 0; k < 2; ++k)
        {
            r[4 * k] = _mm256_unpacklo_epi64(t[4 * k], t[4 * k + 2]);
            r[4 * k + 1] = _mm256_unpackhi_epi64(t[4 * k], t[4 * k + 2]);
            r[4 * k + 2] = _mm256_unpacklo_epi64(t[4 * k + 1], t[4 * k + 3]);
            r[4 * k + 3] = _mm256_unpackhi_epi64(t[4 * k + 1], t[4 * k + 3]);
        }
#pragma GCC unroll 16
        for (int j = 0; j < 4; ++j)
        {
            x[8 * half + j] = _mm256_permute2x128_si256(r[j], r[4 + j], 0x20);
            x[8 * half + 4 + j] = _mm256_permute2x128_si256(r[j], r[4 + j], 0x31);
        }
    }
}

} // namespace

void Md5LanesAvx2(uint32_t state[4][kMd5LanesMax], const unsigned char* const ppBlock[kMd5LanesMax],
                  size_t nBlocks)
{
    __m256i s[4];
    for (int w = 0; w < 4; ++w)
    {
        s[w] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state[w]));
    }
    for (size_t n = 0; n < nBlocks; ++n)
    {
        __m256i x[16];
        LoadWords(ppBlock, 64 * n, x);
        Md5LaneRounds<Ymm>(s, x);
    }
    for (int w = 0; w < 4; ++w)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(state[w]), s[w]);
    }
}

void Md5LanesAvx2x2(uint32_t state[4][kMd5LanesMax],
                    const unsigned char* const ppBlock[kMd5LanesMax], size_t nBlocks)
{
    using Ops = Md5LanesTwice<Ymm>;
    Ops::V s[4];
    for (int w = 0; w < 4; ++w)
    {
        s[w] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(state[w])),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state[w] + 8))};
    }
    for (size_t n = 0; n < nBlocks; ++n)
    {
        __m256i x0[16];
        __m256i x1[16];
        LoadWords(ppBlock, 64 * n, x0);
        LoadWords(ppBlock + 8, 64 * n, x1);
        Ops::V x[16];
        for (int j = 0; j < 16; ++j)
        {
            x[j] = {x0[j], x1[j]};
        }
        Md5LaneRounds<Ops>(s, x);
    }
    for (int w = 0; w < 4; ++w)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(state[w]), s[w].x);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(state[w] + 8), s[w].y);
    }
}

#pragma GCC pop_options
