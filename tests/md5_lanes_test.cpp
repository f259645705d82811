// The lane engine against the single-stream engine, on every kernel this CPU
// runs: whatever the lanes, the pieces and the order, each digest must be
// Md5Final's for the same bytes. The two engines run the same table of steps,
// so the RFC's own digests check both from outside.
#include "digest/md5_lanes.h"

#include "digest/md5.h"
#include "tests/md5_known_answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using Digest = std::array<unsigned char, 16>;

std::string Hex(const Digest& d)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : d)
    {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

Digest Reference(const unsigned char* pData, size_t nLength)
{
    Md5Context context;
    Md5Init(&context);
    while (nLength > 0)
    {
        const int n = int(std::min(nLength, size_t(1) << 20));
        Md5Update(&context, pData, n);
        pData += n;
        nLength -= size_t(n);
    }
    Digest d;
    Md5Final(&context, d.data());
    return d;
}

Digest LaneDigest(const Md5Lanes& lanes, int iLane)
{
    Digest d;
    Md5LanesDigest(&lanes, iLane, d.data());
    return d;
}

std::vector<unsigned char> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<unsigned char> v(n);
    for (unsigned char& b : v)
    {
        b = (unsigned char)rng();
    }
    return v;
}

struct KernelCase
{
    const char* name;
    const char* cpuFeature; // what the CPU must have; nullptr for none
};

// clang-format off
const KernelCase kKernels[] = {
    {"avx512x2", "avx512f"},
    {"avx512",   "avx512f"},
    {"avx2x2",   "avx2"},
    {"avx2",     "avx2"},
    {"portable", nullptr},
};
// clang-format on

bool CpuHas(const char* pszFeature)
{
    if (pszFeature == nullptr)
    {
        return true;
    }
    __builtin_cpu_init();
    if (std::strcmp(pszFeature, "avx512f") == 0)
    {
        return __builtin_cpu_supports("avx512f");
    }
    return __builtin_cpu_supports("avx2");
}

void PrintTo(const KernelCase& kernel, std::ostream* pOut)
{
    *pOut << kernel.name;
}

class Md5LanesTest : public testing::TestWithParam<KernelCase>
{
protected:
    void SetUp() override
    {
        if (!CpuHas(GetParam().cpuFeature))
        {
            GTEST_SKIP() << "this CPU lacks " << GetParam().cpuFeature;
        }
        // A CPU that has the feature must get the kernel: a name the engine
        // does not know fails here rather than skipping.
        ASSERT_TRUE(Md5LanesInitKernel(&m_lanes, GetParam().name));
        ASSERT_STREQ(Md5LanesKernelName(&m_lanes), GetParam().name);
        m_nLanes = Md5LanesCount(&m_lanes);
        ASSERT_GE(m_nLanes, 2);
        ASSERT_LE(m_nLanes, kMd5LanesMax);
    }

    // Hashes the messages, each in pieces of nPiece bytes, every lane taking
    // the next message as soon as it has read its digest; the last piece is
    // marked last or, with bEmptyLast, followed by an empty last piece.
    std::vector<Digest> HashAll(const std::vector<std::vector<unsigned char>>& messages,
                                size_t nPiece, bool bEmptyLast)
    {
        std::vector<Digest> digests(messages.size());
        std::vector<int> message(m_nLanes, -1);
        std::vector<size_t> offset(m_nLanes, 0);
        std::vector<bool> ended(m_nLanes, false);
        size_t next = 0;
        size_t done = 0;
        auto feed = [&](int i)
        {
            const std::vector<unsigned char>& m = messages[message[i]];
            if (offset[i] == m.size() && bEmptyLast)
            {
                Md5LanesFeed(&m_lanes, i, nullptr, 0, true);
                ended[i] = true;
                return;
            }
            const size_t n = std::min(nPiece, m.size() - offset[i]);
            ended[i] = offset[i] + n == m.size() && !bEmptyLast;
            Md5LanesFeed(&m_lanes, i, m.data() + offset[i], n, ended[i]);
            offset[i] += n;
        };
        auto start = [&](int i)
        {
            message[i] = int(next++);
            offset[i] = 0;
            Md5LanesStart(&m_lanes, i);
            feed(i);
        };
        for (int i = 0; i < m_nLanes && next < messages.size(); ++i)
        {
            start(i);
        }
        while (done < messages.size())
        {
            const uint32_t ready = Md5LanesRun(&m_lanes);
            EXPECT_NE(ready, 0u);
            if (ready == 0)
            {
                break;
            }
            for (int i = 0; i < m_nLanes; ++i)
            {
                if ((ready & (uint32_t(1) << i)) == 0)
                {
                    continue;
                }
                if (!ended[i])
                {
                    feed(i);
                    continue;
                }
                digests[message[i]] = LaneDigest(m_lanes, i);
                ++done;
                if (next < messages.size())
                {
                    start(i);
                }
            }
        }
        return digests;
    }

    Md5Lanes m_lanes;
    int m_nLanes = 0;
};

// A wrong step in the table the two engines share would agree with itself:
// the RFC's digests do not. All the messages at once, so they share a pass.
TEST_P(Md5LanesTest, RfcSuite)
{
    std::vector<std::vector<unsigned char>> messages;
    for (const Md5KnownAnswer& k : kMd5RfcSuite)
    {
        messages.emplace_back(k.message, k.message + std::strlen(k.message));
    }
    const std::vector<Digest> got = HashAll(messages, 1000, false);
    for (size_t m = 0; m < messages.size(); ++m)
    {
        EXPECT_EQ(Hex(got[m]), kMd5RfcSuite[m].hex) << '"' << kMd5RfcSuite[m].message << '"';
    }
}

// The padding's edges: a remainder of 55 bytes takes one final block, 56 to 63
// take two, 0 a whole block of its own. Each message in one piece, in 7-byte
// pieces that leave a partial block carried over every time, and with the end
// marked by an empty piece after the data.
TEST_P(Md5LanesTest, PaddingEdges)
{
    const std::vector<unsigned char> data = RandomBytes(300, 1);
    std::vector<std::vector<unsigned char>> messages;
    for (size_t len : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 183, 184, 256})
    {
        messages.emplace_back(data.begin(), data.begin() + len);
    }
    for (size_t piece : {size_t(1000), size_t(7), size_t(64)})
    {
        for (bool bEmptyLast : {false, true})
        {
            SCOPED_TRACE(testing::Message() << piece << "-byte pieces"
                                            << (bEmptyLast ? ", then an empty last piece" : ""));
            const std::vector<Digest> got = HashAll(messages, piece, bEmptyLast);
            for (size_t m = 0; m < messages.size(); ++m)
            {
                EXPECT_EQ(Hex(got[m]), Hex(Reference(messages[m].data(), messages[m].size())))
                    << messages[m].size() << " bytes";
            }
        }
    }
}

// What a file reader does: messages of unequal lengths, most short, arrive in
// pieces of random sizes (whole reads and short ones) at random times; a lane
// takes its next message as soon as the last one's digest is read, so the
// state and length of each lane are reset over and over. Lanes wait unfed for
// a while, and some stay idle. Each piece lives in its own buffer of exactly
// its size, scribbled over and freed as soon as Run reports it used up: a read
// past its end or after that is a wrong digest here, and a fault under ASan.
TEST_P(Md5LanesTest, RandomMessagesInRandomPiecesWithRefills)
{
    std::mt19937 rng(GetParam().name[0] + 1000 * m_nLanes);
    const std::vector<unsigned char> pool = RandomBytes(1 << 20, 2);
    struct Message
    {
        size_t offset;
        size_t length;
    };
    std::vector<Message> messages;
    for (int m = 0; m < 600; ++m)
    {
        const unsigned kind = rng() % 10;
        const size_t length = kind < 6 ? rng() % 1100 : kind < 9 ? rng() % 20000 : rng() % 600000;
        messages.push_back({rng() % (pool.size() - length), length});
    }

    struct Lane
    {
        int message = -1;
        size_t fed = 0;
        std::unique_ptr<unsigned char[]> piece; // the piece Run has not yet reported
        size_t pieceSize = 0;
        bool bLast = false;
    };
    std::vector<Lane> lanes(m_nLanes);
    size_t next = 0;
    size_t done = 0;
    // Some lanes sit idle through the whole run.
    const int nUsed = std::max(2, m_nLanes - int(rng() % 3));
    while (done < messages.size())
    {
        uint32_t fedMask = 0;
        for (int i = 0; i < nUsed; ++i)
        {
            Lane& lane = lanes[i];
            if (!lane.piece && lane.message < 0 && next < messages.size() && rng() % 4 != 0)
            {
                lane.message = int(next++);
                lane.fed = 0;
                Md5LanesStart(&m_lanes, i);
            }
            if (!lane.piece && lane.message >= 0 && rng() % 3 != 0)
            {
                const Message& m = messages[lane.message];
                const size_t left = m.length - lane.fed;
                const unsigned kind = rng() % 8;
                size_t n = kind < 3   ? 65536
                           : kind < 5 ? 262144
                           : kind < 7 ? 1 + rng() % 5000
                                      : rng() % 70;
                n = std::min(n, left);
                // The end is known with the last data, or only from an empty read after it.
                lane.bLast = n == left && (n == 0 || rng() % 2 == 0);
                lane.piece = std::make_unique<unsigned char[]>(std::max<size_t>(n, 1));
                lane.pieceSize = n;
                std::memcpy(lane.piece.get(), pool.data() + m.offset + lane.fed, n);
                Md5LanesFeed(&m_lanes, i, lane.piece.get(), n, lane.bLast);
                lane.fed += n;
            }
            if (lane.piece)
            {
                fedMask |= uint32_t(1) << i;
            }
        }

        const uint32_t ready = Md5LanesRun(&m_lanes);
        ASSERT_EQ(ready & ~fedMask, 0u) << "a lane reported that was not fed";
        ASSERT_EQ(ready == 0, fedMask == 0) << "Run must return once a fed lane is used up";
        for (int i = 0; i < nUsed; ++i)
        {
            Lane& lane = lanes[i];
            if ((ready & (uint32_t(1) << i)) == 0)
            {
                continue;
            }
            std::memset(lane.piece.get(), 0xa5, lane.pieceSize);
            lane.piece.reset();
            if (lane.bLast)
            {
                const Message& m = messages[lane.message];
                ASSERT_EQ(Hex(LaneDigest(m_lanes, i)),
                          Hex(Reference(pool.data() + m.offset, m.length)))
                    << "message " << lane.message << " of " << m.length << " bytes in lane " << i;
                lane.message = -1;
                lane.bLast = false;
                ++done;
            }
        }
    }
}

// A lane waiting for its next piece keeps its message, and a finished lane its
// digest, however long the other lanes run meanwhile; a lane stopped mid-way
// and started again begins afresh. Two fed lanes make the engine run a vector
// kernel with its other lanes spare.
TEST_P(Md5LanesTest, WaitingAndFinishedLanesKeepTheirState)
{
    const std::vector<unsigned char> data = RandomBytes(200000, 3);
    const int waiting = 0;
    const int a = 1; // stopped mid-way, then started again
    const int b = m_nLanes - 1;
    auto runUntil = [&](uint32_t pending)
    {
        while (pending != 0)
        {
            const uint32_t ready = Md5LanesRun(&m_lanes);
            ASSERT_NE(ready, 0u);
            ASSERT_EQ(ready & ~pending, 0u);
            pending &= ~ready;
        }
    };

    Md5LanesStart(&m_lanes, waiting);
    Md5LanesFeed(&m_lanes, waiting, data.data(), 1000, false);
    Md5LanesStart(&m_lanes, a);
    Md5LanesFeed(&m_lanes, a, data.data() + 9, 100, false);
    runUntil((uint32_t(1) << waiting) | (uint32_t(1) << a));
    Md5LanesStop(&m_lanes, a);

    // Lengths that are not multiples of each other, so the lanes finish their
    // runs at different blocks.
    Md5LanesStart(&m_lanes, a);
    Md5LanesFeed(&m_lanes, a, data.data() + 100, 150000, true);
    Md5LanesStart(&m_lanes, b);
    Md5LanesFeed(&m_lanes, b, data.data() + 200, 99999, true);
    runUntil((uint32_t(1) << a) | (uint32_t(1) << b));
    EXPECT_EQ(Hex(LaneDigest(m_lanes, a)), Hex(Reference(data.data() + 100, 150000)));

    // Now b is finished while the other two run.
    Md5LanesFeed(&m_lanes, waiting, data.data() + 1000, 77777, true);
    Md5LanesStart(&m_lanes, a);
    Md5LanesFeed(&m_lanes, a, data.data() + 50, 50000, true);
    runUntil((uint32_t(1) << waiting) | (uint32_t(1) << a));
    EXPECT_EQ(Hex(LaneDigest(m_lanes, waiting)), Hex(Reference(data.data(), 78777)));
    EXPECT_EQ(Hex(LaneDigest(m_lanes, a)), Hex(Reference(data.data() + 50, 50000)));
    EXPECT_EQ(Hex(LaneDigest(m_lanes, b)), Hex(Reference(data.data() + 200, 99999)));
    EXPECT_EQ(Md5LanesRun(&m_lanes), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kernels, Md5LanesTest, testing::ValuesIn(kKernels),
                         [](const testing::TestParamInfo<KernelCase>& kernel)
                         { return std::string(kernel.param.name); });

// A message of 2^29 bytes is exactly 2^32 bits, so its bit count needs the
// high word. Lengths around it side by side in the lanes of the default
// kernel, each lane fed the same 1 MiB buffer over and over: the messages are
// periodic, and the reference hashes the longest once, reading the shorter
// ones' digests on the way. Eight lanes keep it to one pass of the narrowest
// vector kernel; the length is kept apart from the kernels, which the other
// tests cover one by one.
TEST(Md5LanesLength, BitCountPastTwoToThe32)
{
    Md5Lanes lanes;
    Md5LanesInit(&lanes);
    constexpr size_t kPeriod = size_t(1) << 20;
    constexpr size_t k2To29 = size_t(1) << 29;
    const std::vector<unsigned char> period = RandomBytes(kPeriod, 4);

    // clang-format off
    const int64_t kFromTwoTo29[] = {-1, 0, 1, 8, 55, 56, 64, 65};
    // clang-format on
    const int nLanes = std::min(int(std::size(kFromTwoTo29)), Md5LanesCount(&lanes));
    std::vector<size_t> lengths;
    for (int i = 0; i < int(std::size(kFromTwoTo29)); ++i)
    {
        lengths.push_back(size_t(int64_t(k2To29) + kFromTwoTo29[i]));
    }
    lengths.resize(nLanes);

    std::vector<size_t> fed(nLanes, 0);
    auto feed = [&](int i)
    {
        const size_t n = std::min(kPeriod, lengths[i] - fed[i]);
        Md5LanesFeed(&lanes, i, period.data(), n, fed[i] + n == lengths[i]);
        fed[i] += n;
    };
    for (int i = 0; i < nLanes; ++i)
    {
        Md5LanesStart(&lanes, i);
        feed(i);
    }
    std::vector<Digest> got(nLanes);
    int nDone = 0;
    while (nDone < nLanes)
    {
        const uint32_t ready = Md5LanesRun(&lanes);
        ASSERT_NE(ready, 0u);
        for (int i = 0; i < nLanes; ++i)
        {
            if ((ready & (uint32_t(1) << i)) == 0)
            {
                continue;
            }
            if (fed[i] < lengths[i])
            {
                feed(i);
                continue;
            }
            got[i] = LaneDigest(lanes, i);
            ++nDone;
        }
    }

    std::vector<int> order(nLanes);
    for (int i = 0; i < nLanes; ++i)
    {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](int x, int y) { return lengths[x] < lengths[y]; });
    Md5Context context;
    Md5Init(&context);
    size_t hashed = 0;
    for (int i : order)
    {
        while (hashed < lengths[i])
        {
            const size_t at = hashed % kPeriod;
            const size_t n = std::min(kPeriod - at, lengths[i] - hashed);
            Md5Update(&context, period.data() + at, int(n));
            hashed += n;
        }
        Md5Context copy = context;
        Digest want;
        Md5Final(&copy, want.data());
        EXPECT_EQ(Hex(got[i]), Hex(want)) << lengths[i] << " bytes in lane " << i;
    }
}

} // namespace
