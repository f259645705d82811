#include "digest/md5_lanes.h"

#include "digest/md5.h"
#include "digest/md5_lanes_kernels.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>

namespace
{

enum LanePhase
{
    kIdle, // no message
    kOpen, // a message waiting for its next piece
    kFed,  // a piece not yet used up
    kDone, // the digest is in state
};

} // namespace

// A family of kernels for one instruction set, narrowest first: each pass of
// the engine takes the narrowest that holds every fed lane, since a wider one
// costs more per block and the lanes it adds would idle.
struct Md5LanesKernel
{
    const char* pszName;
    bool (*pfnSupported)();
    struct Width
    {
        int nLanes;
        Md5LanesKernelFn pfn;
    } widths[2];
};

namespace
{

bool Always()
{
    return true;
}

#if defined(__x86_64__) || defined(__i386__)
bool HasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

// Fastest first.
const Md5LanesKernel kKernels[] = {
#if defined(__x86_64__) || defined(__i386__)
    {"avx512x2", HasAvx512, {{16, Md5LanesAvx512}, {32, Md5LanesAvx512x2}}},
    {"avx512", HasAvx512, {{16, Md5LanesAvx512}, {0, nullptr}}},
    {"avx2x2", HasAvx2, {{8, Md5LanesAvx2}, {16, Md5LanesAvx2x2}}},
    {"avx2", HasAvx2, {{8, Md5LanesAvx2}, {0, nullptr}}},
#endif
    {"portable", Always, {{kMd5LanesPortable, Md5LanesPortable}, {0, nullptr}}},
};

const Md5LanesKernel* BestKernel()
{
    static const Md5LanesKernel* const pBest = []
    {
        for (const Md5LanesKernel& kernel : kKernels)
        {
            if (kernel.pfnSupported())
            {
                return &kernel;
            }
        }
        return &kKernels[std::size(kKernels) - 1];
    }();
    return pBest;
}

void ResetLanes(Md5Lanes* pLanes, const Md5LanesKernel* pKernel)
{
    pLanes->pKernel = pKernel;
    for (Md5Lane& lane : pLanes->lane)
    {
        lane.phase = kIdle;
    }
}

// memcpy for lengths that may be 0 with a null source: an empty last piece.
void CopyBytes(unsigned char* pTo, const unsigned char* pFrom, size_t nLength)
{
    if (nLength > 0)
    {
        std::memcpy(pTo, pFrom, nLength);
    }
}

Md5Lane& LaneAt(Md5Lanes* pLanes, int iLane)
{
    assert(iLane >= 0 && iLane < Md5LanesCount(pLanes) && "no such lane");
    return pLanes->lane[iLane];
}

// The lane's next run of consecutive blocks: the carried block once a piece
// has completed it, then the piece's own whole blocks where they lie, then the
// padded final blocks. Returns how many blocks, 0 when the piece is used up.
size_t NextRun(const Md5Lane& lane, const unsigned char** ppBlock)
{
    if (lane.carryFull)
    {
        *ppBlock = lane.carry;
        return 1;
    }
    if (lane.bodyBlocks > 0)
    {
        *ppBlock = lane.pBody;
        return lane.bodyBlocks;
    }
    *ppBlock = lane.final + 64 * lane.finalDone;
    return lane.finalBlocks - lane.finalDone;
}

void Advance(Md5Lane& lane, size_t nBlocks)
{
    if (lane.carryFull)
    {
        assert(nBlocks == 1);
        lane.carryFull = false;
    }
    else if (lane.bodyBlocks > 0)
    {
        lane.pBody += 64 * nBlocks;
        lane.bodyBlocks -= nBlocks;
    }
    else
    {
        lane.finalDone += unsigned(nBlocks);
    }
}

// The piece is used up: keep its tail for the next one, which the caller may
// now give, or, after the last piece, the digest is ready.
void Complete(Md5Lane& lane)
{
    if (lane.finalBlocks > 0)
    {
        lane.phase = kDone;
        return;
    }
    CopyBytes(lane.carry + lane.carried, lane.pTail, lane.tailBytes);
    lane.carried += lane.tailBytes;
    lane.phase = kOpen;
}

// The one fed lane alone: the single-stream engine is twice as fast on one
// message as a vector kernel with all but one lane idle.
void HashAlone(Md5Lane& lane, const unsigned char* pBlock, size_t nBlocks)
{
    Md5Context context;
    context.count[0] = 0;
    context.count[1] = 0;
    std::memcpy(context.state, lane.state, sizeof context.state);
    constexpr size_t kMaxBlocksPerUpdate = (size_t(1) << 30) / 64;
    while (nBlocks > 0)
    {
        const size_t n = std::min(nBlocks, kMaxBlocksPerUpdate);
        Md5Update(&context, pBlock, int(64 * n));
        pBlock += 64 * n;
        nBlocks -= n;
    }
    std::memcpy(lane.state, context.state, sizeof context.state);
}

// The fed lanes, packed into the narrowest kernel that holds them all; its
// spare lanes hash the first fed lane's blocks again, and are thrown away.
void HashTogether(Md5Lanes* pLanes, const int* pFed, const unsigned char** ppBlock, int nFed,
                  size_t nBlocks)
{
    const Md5LanesKernel::Width* pWidth = &pLanes->pKernel->widths[0];
    while (pWidth->nLanes < nFed)
    {
        ++pWidth;
    }
    uint32_t state[4][kMd5LanesMax];
    for (int i = 0; i < nFed; ++i)
    {
        for (int w = 0; w < 4; ++w)
        {
            state[w][i] = pLanes->lane[pFed[i]].state[w];
        }
    }
    for (int i = nFed; i < pWidth->nLanes; ++i)
    {
        for (int w = 0; w < 4; ++w)
        {
            state[w][i] = state[w][0];
        }
        ppBlock[i] = ppBlock[0];
    }
    pWidth->pfn(state, ppBlock, nBlocks);
    for (int i = 0; i < nFed; ++i)
    {
        for (int w = 0; w < 4; ++w)
        {
            pLanes->lane[pFed[i]].state[w] = state[w][i];
        }
    }
}

} // namespace

void Md5LanesInit(Md5Lanes* pLanes)
{
    ResetLanes(pLanes, BestKernel());
}

bool Md5LanesInitKernel(Md5Lanes* pLanes, const char* pszKernel)
{
    for (const Md5LanesKernel& kernel : kKernels)
    {
        if (std::strcmp(kernel.pszName, pszKernel) == 0)
        {
            if (!kernel.pfnSupported())
            {
                return false;
            }
            ResetLanes(pLanes, &kernel);
            return true;
        }
    }
    return false;
}

int Md5LanesCount(const Md5Lanes* pLanes)
{
    const Md5LanesKernel* pKernel = pLanes->pKernel;
    return pKernel->widths[1].nLanes > 0 ? pKernel->widths[1].nLanes : pKernel->widths[0].nLanes;
}

const char* Md5LanesKernelName(const Md5Lanes* pLanes)
{
    return pLanes->pKernel->pszName;
}

void Md5LanesStart(Md5Lanes* pLanes, int iLane)
{
    Md5Lane& lane = LaneAt(pLanes, iLane);
    assert(lane.phase != kFed && "a lane's piece is still in use");
    lane.state[0] = 0x67452301;
    lane.state[1] = 0xefcdab89;
    lane.state[2] = 0x98badcfe;
    lane.state[3] = 0x10325476;
    lane.bytes = 0;
    lane.carried = 0;
    lane.phase = kOpen;
}

void Md5LanesFeed(Md5Lanes* pLanes, int iLane, const unsigned char* pData, size_t nLength,
                  bool bLast)
{
    Md5Lane& lane = LaneAt(pLanes, iLane);
    assert(lane.phase == kOpen && "a lane takes a piece once started and when its last is used up");
    lane.bytes += nLength;

    lane.carryFull = false;
    if (lane.carried > 0)
    {
        const size_t take = std::min(nLength, size_t(64 - lane.carried));
        CopyBytes(lane.carry + lane.carried, pData, take);
        lane.carried += unsigned(take);
        pData += take;
        nLength -= take;
        if (lane.carried == 64)
        {
            lane.carryFull = true;
            lane.carried = 0;
        }
    }
    lane.pBody = pData;
    lane.bodyBlocks = nLength / 64;
    lane.pTail = pData + 64 * lane.bodyBlocks;
    lane.tailBytes = unsigned(nLength % 64);

    lane.finalBlocks = 0;
    lane.finalDone = 0;
    if (bLast)
    {
        // The message's last bytes are in the carry or in the tail, never both:
        // a piece that leaves the carry short has no bytes after it.
        const unsigned rest = lane.carried + lane.tailBytes;
        std::memcpy(lane.final, lane.carry, lane.carried);
        CopyBytes(lane.final + lane.carried, lane.pTail, lane.tailBytes);
        // 0x80, zeros, then the length in bits in the last 8 bytes; with 56 or
        // more bytes left the length does not fit and a second block follows.
        lane.finalBlocks = rest < 56 ? 1 : 2;
        const unsigned end = 64 * lane.finalBlocks;
        lane.final[rest] = 0x80;
        std::memset(lane.final + rest + 1, 0, end - 8 - rest - 1);
        const uint64_t bits = lane.bytes << 3;
        for (int i = 0; i < 8; ++i)
        {
            lane.final[end - 8 + i] = (unsigned char)(bits >> (8 * i));
        }
        lane.carried = 0;
        lane.tailBytes = 0;
    }
    lane.phase = kFed;
}

uint32_t Md5LanesRun(Md5Lanes* pLanes)
{
    const int nLanes = Md5LanesCount(pLanes);
    for (;;)
    {
        uint32_t ready = 0;
        int fed[kMd5LanesMax];
        const unsigned char* pBlock[kMd5LanesMax];
        int nFed = 0;
        size_t nBlocks = SIZE_MAX;
        for (int i = 0; i < nLanes; ++i)
        {
            Md5Lane& lane = pLanes->lane[i];
            if (lane.phase != kFed)
            {
                continue;
            }
            const size_t n = NextRun(lane, &pBlock[nFed]);
            if (n == 0)
            {
                Complete(lane);
                ready |= uint32_t(1) << i;
                continue;
            }
            fed[nFed++] = i;
            nBlocks = std::min(nBlocks, n);
        }
        if (ready != 0 || nFed == 0)
        {
            return ready;
        }

        // No further than the shortest run, so no lane reads past its own.
        if (nFed == 1)
        {
            HashAlone(pLanes->lane[fed[0]], pBlock[0], nBlocks);
        }
        else
        {
            HashTogether(pLanes, fed, pBlock, nFed, nBlocks);
        }
        for (int i = 0; i < nFed; ++i)
        {
            Advance(pLanes->lane[fed[i]], nBlocks);
        }
    }
}

void Md5LanesDigest(const Md5Lanes* pLanes, int iLane, unsigned char digest[16])
{
    assert(iLane >= 0 && iLane < Md5LanesCount(pLanes) && "no such lane");
    const Md5Lane& lane = pLanes->lane[iLane];
    assert(lane.phase == kDone && "the lane's last piece has not been hashed");
    for (int i = 0; i < 16; ++i)
    {
        digest[i] = (unsigned char)(lane.state[i / 4] >> (8 * (i % 4)));
    }
}

void Md5LanesStop(Md5Lanes* pLanes, int iLane)
{
    Md5Lane& lane = LaneAt(pLanes, iLane);
    assert(lane.phase != kFed && "a lane's piece is still in use");
    lane.phase = kIdle;
}
