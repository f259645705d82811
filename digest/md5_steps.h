// The 64 steps of MD5 (RFC 1321, section 3.4) as one table, for the
// single-stream engine and for every lane kernel. Step i adds round function
// f(b, c, d), message word x[word] and constant k to a, rotates a left by shift
// and adds b; the four chaining words turn one place from a step to the next.
//
// Md5Steps runs the table as straight-line code with each entry as a template
// argument, so that every constant and rotation is an immediate. Everything
// here has internal linkage: a lane kernel includes it, through its rounds,
// after choosing its instruction set, and no copy compiled for one set may
// stand in for another's.
#pragma once

#include <cstdint>

namespace
{

enum class Md5Round
{
    F, // (b & c) | (~b & d)
    G, // (b & d) | (c & ~d)
    H, // b ^ c ^ d
    I, // c ^ (b | ~d)
};

struct Md5Step
{
    Md5Round round;
    int word;   // the message word added, 0 to 15
    int shift;  // the left rotation
    uint32_t k; // floor(2^32 * |sin(i + 1)|) for step i
};

constexpr Md5Step kMd5Steps[64] = {
    // Round 1: F
    {Md5Round::F, 0, 7, 0xd76aa478},
    {Md5Round::F, 1, 12, 0xe8c7b756},
    {Md5Round::F, 2, 17, 0x242070db},
    {Md5Round::F, 3, 22, 0xc1bdceee},
    {Md5Round::F, 4, 7, 0xf57c0faf},
    {Md5Round::F, 5, 12, 0x4787c62a},
    {Md5Round::F, 6, 17, 0xa8304613},
    {Md5Round::F, 7, 22, 0xfd469501},
    {Md5Round::F, 8, 7, 0x698098d8},
    {Md5Round::F, 9, 12, 0x8b44f7af},
    {Md5Round::F, 10, 17, 0xffff5bb1},
    {Md5Round::F, 11, 22, 0x895cd7be},
    {Md5Round::F, 12, 7, 0x6b901122},
    {Md5Round::F, 13, 12, 0xfd987193},
    {Md5Round::F, 14, 17, 0xa679438e},
    {Md5Round::F, 15, 22, 0x49b40821},
    // Round 2: G
    {Md5Round::G, 1, 5, 0xf61e2562},
    {Md5Round::G, 6, 9, 0xc040b340},
    {Md5Round::G, 11, 14, 0x265e5a51},
    {Md5Round::G, 0, 20, 0xe9b6c7aa},
    {Md5Round::G, 5, 5, 0xd62f105d},
    {Md5Round::G, 10, 9, 0x02441453},
    {Md5Round::G, 15, 14, 0xd8a1e681},
    {Md5Round::G, 4, 20, 0xe7d3fbc8},
    {Md5Round::G, 9, 5, 0x21e1cde6},
    {Md5Round::G, 14, 9, 0xc33707d6},
    {Md5Round::G, 3, 14, 0xf4d50d87},
    {Md5Round::G, 8, 20, 0x455a14ed},
    {Md5Round::G, 13, 5, 0xa9e3e905},
    {Md5Round::G, 2, 9, 0xfcefa3f8},
    {Md5Round::G, 7, 14, 0x676f02d9},
    {Md5Round::G, 12, 20, 0x8d2a4c8a},
    // Round 3: H
    {Md5Round::H, 5, 4, 0xfffa3942},
    {Md5Round::H, 8, 11, 0x8771f681},
    {Md5Round::H, 11, 16, 0x6d9d6122},
    {Md5Round::H, 14, 23, 0xfde5380c},
    {Md5Round::H, 1, 4, 0xa4beea44},
    {Md5Round::H, 4, 11, 0x4bdecfa9},
    {Md5Round::H, 7, 16, 0xf6bb4b60},
    {Md5Round::H, 10, 23, 0xbebfbc70},
    {Md5Round::H, 13, 4, 0x289b7ec6},
    {Md5Round::H, 0, 11, 0xeaa127fa},
    {Md5Round::H, 3, 16, 0xd4ef3085},
    {Md5Round::H, 6, 23, 0x04881d05},
    {Md5Round::H, 9, 4, 0xd9d4d039},
    {Md5Round::H, 12, 11, 0xe6db99e5},
    {Md5Round::H, 15, 16, 0x1fa27cf8},
    {Md5Round::H, 2, 23, 0xc4ac5665},
    // Round 4: I
    {Md5Round::I, 0, 6, 0xf4292244},
    {Md5Round::I, 7, 10, 0x432aff97},
    {Md5Round::I, 14, 15, 0xab9423a7},
    {Md5Round::I, 5, 21, 0xfc93a039},
    {Md5Round::I, 12, 6, 0x655b59c3},
    {Md5Round::I, 3, 10, 0x8f0ccc92},
    {Md5Round::I, 10, 15, 0xffeff47d},
    {Md5Round::I, 1, 21, 0x85845dd1},
    {Md5Round::I, 8, 6, 0x6fa87e4f},
    {Md5Round::I, 15, 10, 0xfe2ce6e0},
    {Md5Round::I, 6, 15, 0xa3014314},
    {Md5Round::I, 13, 21, 0x4e0811a1},
    {Md5Round::I, 4, 6, 0xf7537e82},
    {Md5Round::I, 11, 10, 0xbd3af235},
    {Md5Round::I, 2, 15, 0x2ad7d2bb},
    {Md5Round::I, 9, 21, 0xeb86d391},
};

// Runs steps kStep to 63 in order: Step::Run<kMd5Steps[i]>(a, b, c, d, x)
// updates a from b, c, d and the block's sixteen words x. Each step updates
// the word the one before read last, hence the turn in the recursion.
template <class Step, int kStep = 0, class V>
[[gnu::always_inline]] inline void Md5Steps(V& a, V& b, V& c, V& d, const V x[16])
{
    Step::template Run<kMd5Steps[kStep]>(a, b, c, d, x);
    if constexpr (kStep < 63)
    {
        Md5Steps<Step, kStep + 1>(d, a, b, c, x);
    }
}

} // namespace
