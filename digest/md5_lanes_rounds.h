// The steps of md5_steps.h on vectors of lanes, for every lane kernel. Ops names a
// vector of lanes, V, and its operations: Add, AddConst, F, G, H, I, Rotl<s>
// and Barrier. A kernel's source includes this after it has chosen its
// instruction set, so the steps are compiled for that set and for no other;
// everything here has internal linkage, so no copy compiled for one set can
// stand in for another's.
#pragma once

#include "digest/md5_steps.h"

#include <cstdint>

namespace
{

template <class Ops> struct Md5LaneStep
{
    using V = typename Ops::V;

    template <Md5Step s> [[gnu::always_inline]] static void Run(V& a, V b, V c, V d, const V x[16])
    {
        // a + w + k does not wait for b. Without the barrier GCC reassociates
        // the sum as (f + w) + (a + k), which puts two adds after f instead of one.
        V t = Ops::Add(a, Ops::AddConst(x[s.word], s.k));
        Ops::Barrier(t);
        V f;
        if constexpr (s.round == Md5Round::F)
        {
            f = Ops::F(b, c, d);
        }
        else if constexpr (s.round == Md5Round::G)
        {
            f = Ops::G(b, c, d);
        }
        else if constexpr (s.round == Md5Round::H)
        {
            f = Ops::H(b, c, d);
        }
        else
        {
            f = Ops::I(b, c, d);
        }
        a = Ops::Add(b, Ops::template Rotl<s.shift>(Ops::Add(t, f)));
    }
};

// Mixes one block, whose sixteen words are x[0..15], into state[0..3].
template <class Ops, class V>
[[gnu::always_inline]] inline void Md5LaneRounds(V state[4], const V x[16])
{
    V a = state[0];
    V b = state[1];
    V c = state[2];
    V d = state[3];

    Md5Steps<Md5LaneStep<Ops>>(a, b, c, d, x);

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
