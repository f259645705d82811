// Our MD5 against OpenSSL's assembly, both fed the same 64 KiB pieces from
// memory: the single-stream engine on one message, and the lane engine on as
// many messages at once as its kernel has lanes, against OpenSSL hashing the
// same messages one after another.
#include "digest/md5.h"
#include "digest/md5_lanes.h"

#include <benchmark/benchmark.h>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/md5.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{

constexpr int kPiece = 64 * 1024;
constexpr int kPiecesPerIteration = 1024; // 64 MiB per iteration

// One piece reused: it stays in cache, so the hash, not memory, sets the pace.
const std::vector<unsigned char>& Piece()
{
    static const std::vector<unsigned char> piece = []
    {
        std::vector<unsigned char> v(kPiece);
        std::mt19937 rng(1);
        for (unsigned char& b : v)
        {
            b = (unsigned char)rng();
        }
        return v;
    }();
    return piece;
}

void BM_Md5Ours(benchmark::State& state)
{
    const unsigned char* data = Piece().data();
    unsigned char digest[16];
    for (auto _ : state)
    {
        Md5Context ctx;
        Md5Init(&ctx);
        for (int i = 0; i < kPiecesPerIteration; ++i)
        {
            Md5Update(&ctx, data, kPiece);
        }
        Md5Final(&ctx, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kPiece) * kPiecesPerIteration);
}
BENCHMARK(BM_Md5Ours)->Unit(benchmark::kMillisecond);

void BM_Md5OpenSsl(benchmark::State& state)
{
    const unsigned char* data = Piece().data();
    unsigned char digest[16];
    for (auto _ : state)
    {
        MD5_CTX ctx;
        MD5_Init(&ctx);
        for (int i = 0; i < kPiecesPerIteration; ++i)
        {
            MD5_Update(&ctx, data, kPiece);
        }
        MD5_Final(digest, &ctx);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kPiece) * kPiecesPerIteration);
}
BENCHMARK(BM_Md5OpenSsl)->Unit(benchmark::kMillisecond);

// Lane i reads its pieces from here, each lane at its own offset: different
// bytes in every lane, and all of them together still in the core's cache.
constexpr size_t kLaneStride = 4160;

const std::vector<unsigned char>& LanePool()
{
    static const std::vector<unsigned char> pool = []
    {
        std::vector<unsigned char> v(kPiece + kMd5LanesMax * kLaneStride);
        std::mt19937 rng(2);
        for (unsigned char& b : v)
        {
            b = (unsigned char)rng();
        }
        return v;
    }();
    return pool;
}

// Runs body once per iteration, counting bytesPerIteration bytes each time.
template <class Body> void Measure(benchmark::State& state, int64_t bytesPerIteration, Body body)
{
    for (auto _ : state)
    {
        body();
    }
    state.SetBytesProcessed(state.iterations() * bytesPerIteration);
}

// One message of the given size in every lane, all started together, each fed
// in 64 KiB pieces (a smaller message in one piece) and ended with its last.
void BM_Md5Lanes(benchmark::State& state, const char* pszKernel, size_t nSize)
{
    Md5Lanes lanes;
    if (!Md5LanesInitKernel(&lanes, pszKernel))
    {
        state.SkipWithError("this CPU lacks the kernel");
        return;
    }
    const int nLanes = Md5LanesCount(&lanes);
    const unsigned char* pool = LanePool().data();
    size_t fed[kMd5LanesMax];
    auto feed = [&](int i)
    {
        const size_t n = std::min(size_t(kPiece), nSize - fed[i]);
        fed[i] += n;
        Md5LanesFeed(&lanes, i, pool + i * kLaneStride, n, fed[i] == nSize);
    };
    unsigned char digest[16];
    Measure(state, int64_t(nSize) * nLanes,
            [&]
            {
                for (int i = 0; i < nLanes; ++i)
                {
                    Md5LanesStart(&lanes, i);
                    fed[i] = 0;
                    feed(i);
                }
                for (int nDone = 0; nDone < nLanes;)
                {
                    const uint32_t ready = Md5LanesRun(&lanes);
                    for (int i = 0; i < nLanes; ++i)
                    {
                        if ((ready >> i & 1) == 0)
                        {
                            continue;
                        }
                        if (fed[i] < nSize)
                        {
                            feed(i);
                            continue;
                        }
                        Md5LanesDigest(&lanes, i, digest);
                        benchmark::DoNotOptimize(digest);
                        ++nDone;
                    }
                }
            });
    state.counters["lanes"] = nLanes;
}

// The same messages one after another, through OpenSSL.
void BM_Md5LanesPeer(benchmark::State& state, size_t nSize)
{
    const unsigned char* pool = LanePool().data();
    unsigned char digest[16];
    Measure(state, int64_t(nSize) * kMd5LanesMax,
            [&]
            {
                for (int i = 0; i < kMd5LanesMax; ++i)
                {
                    MD5_CTX ctx;
                    MD5_Init(&ctx);
                    for (size_t fed = 0; fed < nSize;)
                    {
                        const size_t n = std::min(size_t(kPiece), nSize - fed);
                        MD5_Update(&ctx, pool + i * kLaneStride, n);
                        fed += n;
                    }
                    MD5_Final(digest, &ctx);
                    benchmark::DoNotOptimize(digest);
                }
            });
}

constexpr size_t k1K = 1024;
constexpr size_t k64K = 64 * 1024;
constexpr size_t k4M = 4 * 1024 * 1024;

BENCHMARK_CAPTURE(BM_Md5LanesPeer, 1K, k1K);
BENCHMARK_CAPTURE(BM_Md5LanesPeer, 64K, k64K);
BENCHMARK_CAPTURE(BM_Md5LanesPeer, 4M, k4M)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Md5Lanes, avx512x2_1K, "avx512x2", k1K);
BENCHMARK_CAPTURE(BM_Md5Lanes, avx512x2_64K, "avx512x2", k64K);
BENCHMARK_CAPTURE(BM_Md5Lanes, avx512x2_4M, "avx512x2", k4M)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Md5Lanes, avx512_1K, "avx512", k1K);
BENCHMARK_CAPTURE(BM_Md5Lanes, avx512_64K, "avx512", k64K);
BENCHMARK_CAPTURE(BM_Md5Lanes, avx512_4M, "avx512", k4M)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Md5Lanes, avx2x2_1K, "avx2x2", k1K);
BENCHMARK_CAPTURE(BM_Md5Lanes, avx2x2_64K, "avx2x2", k64K);
BENCHMARK_CAPTURE(BM_Md5Lanes, avx2x2_4M, "avx2x2", k4M)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Md5Lanes, avx2_1K, "avx2", k1K);
BENCHMARK_CAPTURE(BM_Md5Lanes, avx2_64K, "avx2", k64K);
BENCHMARK_CAPTURE(BM_Md5Lanes, avx2_4M, "avx2", k4M)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Md5Lanes, portable_1K, "portable", k1K);
BENCHMARK_CAPTURE(BM_Md5Lanes, portable_64K, "portable", k64K);
BENCHMARK_CAPTURE(BM_Md5Lanes, portable_4M, "portable", k4M)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
