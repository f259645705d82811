/*
 * Checks an incremental MD5 implementation against fixed digests and against OpenSSL. Most tests
 * push a message through Md5Init, a run of Md5Update calls and Md5Final, then compare digests as
 * hex text so that a mismatch is readable. How a message is cut into updates must not alter its
 * digest, so the same bytes are fed whole, in chosen pieces and in random ones. Some tests also
 * look inside the context, at its buffer and its two-word bit count, and so depend on the layout
 * of Md5Context.
 */
#include "digest/md5.h"

#include "tests/md5_known_answers.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/md5.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using Digest = std::array<unsigned char, 16>;

const unsigned char* Bytes(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

std::string Hex(const Digest& d)
{
    std::string out;
    // Room for two digits and the null that snprintf adds.
    char two[3];
    for (unsigned char b : d)
    {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// Uses the context up: another message needs Md5Init first.
Digest Finish(Md5Context& ctx)
{
    Digest d;
    Md5Final(&ctx, d.data());
    return d;
}

// Feeds the message in consecutive pieces of the given sizes; the last piece takes the rest.
Digest OursInPieces(const unsigned char* data, size_t size, const std::vector<size_t>& pieces)
{
    Md5Context ctx;
    Md5Init(&ctx);
    size_t done = 0;
    for (size_t piece : pieces)
    {
        // Clipped to what is left, so the sizes may add up to more than the message: with 5 bytes
        // left, 64 becomes 5 and later pieces become 0.
        piece = std::min(piece, size - done);
        Md5Update(&ctx, data + done, int(piece));
        done += piece;
    }
    // Runs even when nothing is left, which adds a zero-length update at the end.
    Md5Update(&ctx, data + done, int(size - done));
    return Finish(ctx);
}

Digest Ours(std::string_view s)
{
    return OursInPieces(Bytes(s), s.size(), {});
}

Digest OpenSsl(const unsigned char* data, size_t size)
{
    Digest d;
    MD5(data, size, d.data());
    return d;
}

TEST(Md5KnownAnswers, RfcSuiteWholeAndSplitAnywhere)
{
    for (const Md5KnownAnswer& k : kMd5RfcSuite)
    {
        const std::string_view msg = k.message;
        SCOPED_TRACE(msg);
        EXPECT_EQ(Hex(Ours(msg)), k.hex);

        // Both ends count: cut 0 puts an empty update first, and a cut at the full size puts one
        // last.
        for (size_t cut = 0; cut <= msg.size(); ++cut)
        {
            EXPECT_EQ(Hex(OursInPieces(Bytes(msg), msg.size(), {cut})), k.hex) << "cut at " << cut;
        }
        // Parentheses matter here: they give msg.size() pieces of 1 byte, where braces would give
        // two pieces, msg.size() and 1.
        EXPECT_EQ(Hex(OursInPieces(Bytes(msg), msg.size(), std::vector<size_t>(msg.size(), 1))),
                  k.hex)
            << "byte by byte";
    }
}

TEST(Md5KnownAnswers, LengthsAroundPaddingBoundaries)
{
    std::vector<unsigned char> data(200);
    for (size_t i = 0; i < data.size(); ++i)
    {
        // 37 is odd, so the 200 values are all different and a misplaced byte shows in the digest.
        data[i] = (unsigned char)(i * 37 + 11);
    }
    // Padding takes one byte at least and the length eight: 55 + 1 + 8 fills one block of 64,
    // while 56 bytes need a second block. 119 and 120 are the same step one block later.
    for (size_t len : {55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 129})
    {
        SCOPED_TRACE(len);
        const Digest want = OpenSsl(data.data(), len);
        EXPECT_EQ(Hex(OursInPieces(data.data(), len, {})), Hex(want));
        // Leaves the buffer part-filled before whole blocks arrive.
        EXPECT_EQ(Hex(OursInPieces(data.data(), len, {3, 64})), Hex(want));
    }
}

TEST(Md5Update, NonPositiveLengthLeavesContextUnchanged)
{
    const unsigned char byte = 'x';
    // INT_MIN has no positive counterpart in an int, and a negative length turned unsigned would
    // be huge.
    for (int len : {0, -1, -64, INT_MIN})
    {
        SCOPED_TRACE(len);
        Md5Context ctx;
        // memcmp below sees unused buffer bytes and any struct padding too, so they get a known
        // value first.
        std::memset(&ctx, 0x5c, sizeof ctx);
        Md5Init(&ctx);
        Md5Update(&ctx, Bytes("ab"), 2); // part of a block, so the buffer matters too
        Md5Context before;
        std::memcpy(&before, &ctx, sizeof ctx);

        Md5Update(&ctx, &byte, len);
        EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);

        Md5Update(&ctx, Bytes("c"), 1);
        EXPECT_EQ(Hex(Finish(ctx)), "900150983cd24fb0d6963f7d28e17f72");
    }
}

TEST(Md5Update, WholeBlocksAreHashedInPlace)
{
    Md5Context ctx;
    // Marked before Md5Init, so the test also requires Init to leave the buffer alone.
    std::memset(ctx.buffer, 0xa5, sizeof ctx.buffer);
    Md5Init(&ctx);
    // Exactly two blocks, of a value other than the marker: any copy through the buffer would
    // show.
    const std::vector<unsigned char> data(128, 0x3c);
    Md5Update(&ctx, data.data(), int(data.size()));
    for (unsigned char b : ctx.buffer)
    {
        ASSERT_EQ(b, 0xa5);
    }
}

TEST(Md5Random, RandomLengthsInRandomPiecesMatchOpenSsl)
{
    // The fixed seed gives the same messages and cuts on every run, so a failing message number
    // can be run again.
    std::mt19937 rng(20240611);
    std::vector<unsigned char> data(200 * 1024);
    for (unsigned char& b : data)
    {
        b = (unsigned char)rng();
    }
    const size_t kPieceSizes[] = {65536, 10, 60, 200, 1, 63, 64, 65, 4096, 127};

    for (int m = 0; m < 300; ++m)
    {
        // Most messages are short enough for Final's edge cases to come up often.
        const size_t len = m % 3 == 0 ? rng() % data.size() : rng() % 300;
        std::vector<size_t> pieces;
        // A piece may be 0, and the sum may pass len; OursInPieces clips the excess.
        for (size_t total = 0; total < len;)
        {
            const size_t p =
                rng() % 4 == 0 ? rng() % 1000 : kPieceSizes[rng() % std::size(kPieceSizes)];
            pieces.push_back(p);
            total += p;
        }
        SCOPED_TRACE(testing::Message() << "message " << m << ", " << len << " bytes");
        ASSERT_EQ(Hex(OursInPieces(data.data(), len, pieces)), Hex(OpenSsl(data.data(), len)));
    }
}

// Past 2^29 bytes the bit count no longer fits its low word.
TEST(Md5BitCount, CarriesIntoHighWord)
{
    constexpr size_t kPiece = 64 * 1024;
    // 2^29 / 65536 is 8192 pieces, which bring the count to exactly 2^32 bits; one more piece goes
    // past it.
    constexpr size_t kPieces = (size_t(1) << 29) / kPiece + 1;
    constexpr size_t kTail = 1000;
    std::vector<unsigned char> pattern(kPiece);
    std::minstd_rand rng(7);
    for (unsigned char& b : pattern)
    {
        b = (unsigned char)rng();
    }

    Md5Context ctx;
    Md5Init(&ctx);
    MD5_CTX ref;
    MD5_Init(&ref);
    for (size_t i = 0; i < kPieces; ++i)
    {
        Md5Update(&ctx, pattern.data(), int(kPiece));
        MD5_Update(&ref, pattern.data(), kPiece);
    }
    // 1000 is 15 blocks and 40 bytes, so Final starts with a part-filled buffer.
    Md5Update(&ctx, pattern.data(), int(kTail));
    MD5_Update(&ref, pattern.data(), kTail);

    EXPECT_EQ(ctx.count[1], 1u);
    // What remains after the carry: (65536 + 1000) * 8 = 532288 bits.
    EXPECT_EQ(ctx.count[0], uint32_t((kPiece + kTail) * 8));
    Digest want;
    MD5_Final(want.data(), &ref);
    EXPECT_EQ(Hex(Finish(ctx)), Hex(want));
}

// A single call that long carries through the length's own high bits, not the overflow check.
TEST(Md5BitCount, SingleHugeUpdate)
{
    // (2^29 + 3) * 8 is 2^32 + 24 bits, hence 1 in the high word and 24 in the low one. The size
    // still fits the int that Md5Update takes.
    constexpr size_t kSize = (size_t(1) << 29) + 3;
    // calloc maps zero pages lazily, so reading them costs no memory.
    std::unique_ptr<unsigned char, decltype(&std::free)> zeros(
        static_cast<unsigned char*>(std::calloc(kSize, 1)), &std::free);
    ASSERT_NE(zeros, nullptr);

    Md5Context ctx;
    Md5Init(&ctx);
    Md5Update(&ctx, zeros.get(), int(kSize));
    EXPECT_EQ(ctx.count[1], 1u);
    EXPECT_EQ(ctx.count[0], 24u);
    EXPECT_EQ(Hex(Finish(ctx)), Hex(OpenSsl(zeros.get(), kSize)));
}

TEST(Md5Final, LeavesContextSpentUntilReinitialised)
{
    Md5Context ctx;
    Md5Init(&ctx);
    Md5Update(&ctx, Bytes("abc"), 3);
    const Digest first = Finish(ctx);
    EXPECT_EQ(Hex(first), "900150983cd24fb0d6963f7d28e17f72");
    // Padding and length went through Update: 3 + 53 + 8 bytes.
    EXPECT_EQ(ctx.count[0], 512u);
    EXPECT_EQ(ctx.count[1], 0u);

    // Without this the next message would go on from the finished state and its 512 counted bits.
    Md5Init(&ctx);
    Md5Update(&ctx, Bytes("message digest"), 14);
    EXPECT_EQ(Hex(Finish(ctx)), "f96b697d7cb7938d525a2f31aaf161d0");
}

} // namespace

#pragma GCC diagnostic pop
