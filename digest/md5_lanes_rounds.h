// The 64 steps of MD5 (RFC 1321, section 3.4), written once for every lane
// kernel. Ops names a vector of lanes, V, and its operations: Add, AddConst,
// F, G, H, I, Rotl<s> and Barrier. A kernel's source includes this after it
// has chosen its instruction set, so the steps are compiled for that set and
// for no other; everything here has internal linkage, so no copy compiled for
// one set can stand in for another's.
#pragma once

#include <cstdint>

namespace
{

template <class Ops, int kRound, int kShift, class V>
[[gnu::always_inline]] inline void Md5LaneStep(V& a, V b, V c, V d, V w, uint32_t k)
{
    // a + w + k does not wait for b. Without the barrier GCC reassociates the
    // sum as (f + w) + (a + k), which puts two adds after f instead of one.
    V t = Ops::Add(a, Ops::AddConst(w, k));
    Ops::Barrier(t);
    V f;
    if constexpr (kRound == 0)
    {
        f = Ops::F(b, c, d);
    }
    else if constexpr (kRound == 1)
    {
        f = Ops::G(b, c, d);
    }
    else if constexpr (kRound == 2)
    {
        f = Ops::H(b, c, d);
    }
    else
    {
        f = Ops::I(b, c, d);
    }
    a = Ops::Add(b, Ops::template Rotl<kShift>(Ops::Add(t, f)));
}

// Mixes one block, whose sixteen words are x[0..15], into state[0..3].
template <class Ops, class V>
[[gnu::always_inline]] inline void Md5LaneRounds(V state[4], const V x[16])
{
    V a = state[0];
    V b = state[1];
    V c = state[2];
    V d = state[3];

    Md5LaneStep<Ops, 0, 7>(a, b, c, d, x[0], 0xd76aa478);
    Md5LaneStep<Ops, 0, 12>(d, a, b, c, x[1], 0xe8c7b756);
    Md5LaneStep<Ops, 0, 17>(c, d, a, b, x[2], 0x242070db);
    Md5LaneStep<Ops, 0, 22>(b, c, d, a, x[3], 0xc1bdceee);
    Md5LaneStep<Ops, 0, 7>(a, b, c, d, x[4], 0xf57c0faf);
    Md5LaneStep<Ops, 0, 12>(d, a, b, c, x[5], 0x4787c62a);
    Md5LaneStep<Ops, 0, 17>(c, d, a, b, x[6], 0xa8304613);
    Md5LaneStep<Ops, 0, 22>(b, c, d, a, x[7], 0xfd469501);
    Md5LaneStep<Ops, 0, 7>(a, b, c, d, x[8], 0x698098d8);
    Md5LaneStep<Ops, 0, 12>(d, a, b, c, x[9], 0x8b44f7af);
    Md5LaneStep<Ops, 0, 17>(c, d, a, b, x[10], 0xffff5bb1);
    Md5LaneStep<Ops, 0, 22>(b, c, d, a, x[11], 0x895cd7be);
    Md5LaneStep<Ops, 0, 7>(a, b, c, d, x[12], 0x6b901122);
    Md5LaneStep<Ops, 0, 12>(d, a, b, c, x[13], 0xfd987193);
    Md5LaneStep<Ops, 0, 17>(c, d, a, b, x[14], 0xa679438e);
    Md5LaneStep<Ops, 0, 22>(b, c, d, a, x[15], 0x49b40821);

    Md5LaneStep<Ops, 1, 5>(a, b, c, d, x[1], 0xf61e2562);
    Md5LaneStep<Ops, 1, 9>(d, a, b, c, x[6], 0xc040b340);
    Md5LaneStep<Ops, 1, 14>(c, d, a, b, x[11], 0x265e5a51);
    Md5LaneStep<Ops, 1, 20>(b, c, d, a, x[0], 0xe9b6c7aa);
    Md5LaneStep<Ops, 1, 5>(a, b, c, d, x[5], 0xd62f105d);
    Md5LaneStep<Ops, 1, 9>(d, a, b, c, x[10], 0x02441453);
    Md5LaneStep<Ops, 1, 14>(c, d, a, b, x[15], 0xd8a1e681);
    Md5LaneStep<Ops, 1, 20>(b, c, d, a, x[4], 0xe7d3fbc8);
    Md5LaneStep<Ops, 1, 5>(a, b, c, d, x[9], 0x21e1cde6);
    Md5LaneStep<Ops, 1, 9>(d, a, b, c, x[14], 0xc33707d6);
    Md5LaneStep<Ops, 1, 14>(c, d, a, b, x[3], 0xf4d50d87);
    Md5LaneStep<Ops, 1, 20>(b, c, d, a, x[8], 0x455a14ed);
    Md5LaneStep<Ops, 1, 5>(a, b, c, d, x[13], 0xa9e3e905);
    Md5LaneStep<Ops, 1, 9>(d, a, b, c, x[2], 0xfcefa3f8);
    Md5LaneStep<Ops, 1, 14>(c, d, a, b, x[7], 0x676f02d9);
    Md5LaneStep<Ops, 1, 20>(b, c, d, a, x[12], 0x8d2a4c8a);

    Md5LaneStep<Ops, 2, 4>(a, b, c, d, x[5], 0xfffa3942);
    Md5LaneStep<Ops, 2, 11>(d, a, b, c, x[8], 0x8771f681);
    Md5LaneStep<Ops, 2, 16>(c, d, a, b, x[11], 0x6d9d6122);
    Md5LaneStep<Ops, 2, 23>(b, c, d, a, x[14], 0xfde5380c);
    Md5LaneStep<Ops, 2, 4>(a, b, c, d, x[1], 0xa4beea44);
    Md5LaneStep<Ops, 2, 11>(d, a, b, c, x[4], 0x4bdecfa9);
    Md5LaneStep<Ops, 2, 16>(c, d, a, b, x[7], 0xf6bb4b60);
    Md5LaneStep<Ops, 2, 23>(b, c, d, a, x[10], 0xbebfbc70);
    Md5LaneStep<Ops, 2, 4>(a, b, c, d, x[13], 0x289b7ec6);
    Md5LaneStep<Ops, 2, 11>(d, a, b, c, x[0], 0xeaa127fa);
    Md5LaneStep<Ops, 2, 16>(c, d, a, b, x[3], 0xd4ef3085);
    Md5LaneStep<Ops, 2, 23>(b, c, d, a, x[6], 0x04881d05);
    Md5LaneStep<Ops, 2, 4>(a, b, c, d, x[9], 0xd9d4d039);
    Md5LaneStep<Ops, 2, 11>(d, a, b, c, x[12], 0xe6db99e5);
    Md5LaneStep<Ops, 2, 16>(c, d, a, b, x[15], 0x1fa27cf8);
    Md5LaneStep<Ops, 2, 23>(b, c, d, a, x[2], 0xc4ac5665);

    Md5LaneStep<Ops, 3, 6>(a, b, c, d, x[0], 0xf4292244);
    Md5LaneStep<Ops, 3, 10>(d, a, b, c, x[7], 0x432aff97);
    Md5LaneStep<Ops, 3, 15>(c, d, a, b, x[14], 0xab9423a7);
    Md5LaneStep<Ops, 3, 21>(b, c, d, a, x[5], 0xfc93a039);
    Md5LaneStep<Ops, 3, 6>(a, b, c, d, x[12], 0x655b59c3);
    Md5LaneStep<Ops, 3, 10>(d, a, b, c, x[3], 0x8f0ccc92);
    Md5LaneStep<Ops, 3, 15>(c, d, a, b, x[10], 0xffeff47d);
    Md5LaneStep<Ops, 3, 21>(b, c, d, a, x[1], 0x85845dd1);
    Md5LaneStep<Ops, 3, 6>(a, b, c, d, x[8], 0x6fa87e4f);
    Md5LaneStep<Ops, 3, 10>(d, a, b, c, x[15], 0xfe2ce6e0);
    Md5LaneStep<Ops, 3, 15>(c, d, a, b, x[6], 0xa3014314);
    Md5LaneStep<Ops, 3, 21>(b, c, d, a, x[13], 0x4e0811a1);
    Md5LaneStep<Ops, 3, 6>(a, b, c, d, x[4], 0xf7537e82);
    Md5LaneStep<Ops, 3, 10>(d, a, b, c, x[11], 0xbd3af235);
    Md5LaneStep<Ops, 3, 15>(c, d, a, b, x[2], 0x2ad7d2bb);
    Md5LaneStep<Ops, 3, 21>(b, c, d, a, x[9], 0xeb86d391);

    state[0] = Ops::Add(state[0], a);
    state[1] = Ops::Add(state[1], b);
    state[2] = Ops::Add(state[2], c);
    state[3] = Ops::Add(state[3], d);
}

// Two register groups stepped side by side: each step of one group runs while
// the other waits on its own chain.
template <class Ops> struct Md5LanesTwice
{
    struct V
    {
        typename Ops::V x, y;
    };
    static V Add(V a, V b) { return {Ops::Add(a.x, b.x), Ops::Add(a.y, b.y)}; }
    static V AddConst(V a, uint32_t k) { return {Ops::AddConst(a.x, k), Ops::AddConst(a.y, k)}; }
    static void Barrier(V& a)
    {
        Ops::Barrier(a.x);
        Ops::Barrier(a.y);
    }
    static V F(V b, V c, V d) { return {Ops::F(b.x, c.x, d.x), Ops::F(b.y, c.y, d.y)}; }
    static V G(V b, V c, V d) { return {Ops::G(b.x, c.x, d.x), Ops::G(b.y, c.y, d.y)}; }
    static V H(V b, V c, V d) { return {Ops::H(b.x, c.x, d.x), Ops::H(b.y, c.y, d.y)}; }
    static V I(V b, V c, V d) { return {Ops::I(b.x, c.x, d.x), Ops::I(b.y, c.y, d.y)}; }
    template <int s> static V Rotl(V a)
    {
        return {Ops::template Rotl<s>(a.x), Ops::template Rotl<s>(a.y)};
    }
};

} // namespace
