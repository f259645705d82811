// MD5 of many messages at once, one message in each lane of the vector
// registers.
//
// A lane holds one message at a time. Start it, Feed it pieces of any length
// (the bytes after a piece's last whole block are carried inside the engine,
// so pieces need no alignment), and Run the engine: it hashes the fed lanes
// together and returns as soon as at least one of them has used up its piece,
// never hashing further into a piece than it reaches. The piece marked last
// also pads the message, in the lanes; once Run reports that lane, its digest
// equals Md5Final's for the same bytes. A lane not fed is left as it is: one
// waiting for its next piece keeps its message, an idle one costs nothing.
// Each pass runs the narrowest kernel that holds the fed lanes, and a lone fed
// lane on the single-stream engine, so feed every lane that has data before
// calling Run: the more lanes fed, the more bytes per pass.
//
// Ownership: the caller owns the Md5Lanes and every piece; a piece's bytes must
// stay valid and unchanged from Feed until Run names its lane. The engine
// copies at most 63 carried bytes and the final blocks into the context, and
// keeps no pointer into it, so a context with no lane fed may be moved.
// Nothing allocates and nothing fails; misuse (feeding a lane that is already
// fed, say) is a programming error caught by assertions. One context is used by
// one thread at a time; separate contexts may run on separate threads at once.
// The only global state is the choice of kernel for this CPU, made once.
#pragma once

#include <cstddef>
#include <cstdint>

// The most lanes any kernel has; a context's own count is Md5LanesCount.
constexpr int kMd5LanesMax = 32;

struct Md5LanesKernel; // private to the engine

// One lane. The fields are the engine's; read them only through the functions.
struct Md5Lane
{
    uint32_t state[4];          // chaining values A, B, C, D; the digest once done
    uint64_t bytes;             // message bytes fed so far
    int phase;                  // idle, open, fed or done
    bool carryFull;             // carry holds a whole block, to be hashed first
    unsigned carried;           // bytes waiting in carry
    const unsigned char* pBody; // the piece's whole blocks not hashed yet
    size_t bodyBlocks;
    const unsigned char* pTail; // the piece's bytes after its last whole block
    unsigned tailBytes;
    unsigned finalBlocks; // padded final blocks in final, 1 or 2, once the last piece is fed
    unsigned finalDone;
    unsigned char carry[64];
    unsigned char final[128];
};

struct Md5Lanes
{
    const Md5LanesKernel* pKernel;
    Md5Lane lane[kMd5LanesMax];
};

// Every lane idle, on the fastest kernel that this CPU runs.
void Md5LanesInit(Md5Lanes* pLanes);

// As Md5LanesInit, on the named kernel, fastest first: "avx512x2" (32 lanes,
// two groups of 16 stepped side by side), "avx512" (16), "avx2x2" (16, two
// groups of 8), "avx2" (8) or "portable" (3 scalar streams, any CPU). Returns
// false, leaving the context untouched, for a name it does not know or a
// kernel this CPU cannot run. For tests and benchmarks.
bool Md5LanesInitKernel(Md5Lanes* pLanes, const char* pszKernel);

// The number of lanes, numbered from 0; at most kMd5LanesMax.
int Md5LanesCount(const Md5Lanes* pLanes);

const char* Md5LanesKernelName(const Md5Lanes* pLanes);

// Begins a new message in a lane that is not fed, dropping whatever it held.
void Md5LanesStart(Md5Lanes* pLanes, int iLane);

// Gives a started lane its next piece; a lane takes one piece at a time. bLast
// ends the message after this piece, which may be empty.
void Md5LanesFeed(Md5Lanes* pLanes, int iLane, const unsigned char* pData, size_t nLength,
                  bool bLast);

// Hashes until at least one fed lane has used up its piece, and returns the set
// of such lanes (bit i for lane i): each may be fed again or, if its piece was
// the last, read with Md5LanesDigest. Returns 0 when no lane is fed.
uint32_t Md5LanesRun(Md5Lanes* pLanes);

// The digest of a lane whose last piece Run has reported.
void Md5LanesDigest(const Md5Lanes* pLanes, int iLane, unsigned char digest[16]);

// Drops a lane's message, leaving the lane idle; the lane must not be fed.
void Md5LanesStop(Md5Lanes* pLanes, int iLane);
