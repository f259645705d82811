// Our MD5 against OpenSSL's assembly, both fed the same 64 KiB pieces from memory.
#include "digest/md5.h"

#include <benchmark/benchmark.h>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/md5.h>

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

} // namespace

BENCHMARK_MAIN();
