// Where the model of a disk that seeks puts each file and when it counts a
// seek: shared by the model and the tests that reckon the seeks a read needs.
#pragma once

namespace seek_disk
{

constexpr unsigned long long kAlignBytes = 4096;
// The disk's own cache and read-ahead hide nearer jumps.
constexpr unsigned long long kNoSeekBytes = 256 * 1024;

// The room a file of nSize bytes takes: rounded up to whole blocks, one block
// between it and the next file.
constexpr unsigned long long SpaceTaken(unsigned long long nSize)
{
    return (nSize + kAlignBytes - 1) / kAlignBytes * kAlignBytes + kAlignBytes;
}

// Whether a request at nAt, with the head where the last one ended, nHead, seeks.
constexpr bool Seeks(unsigned long long nHead, unsigned long long nAt)
{
    return (nAt > nHead ? nAt - nHead : nHead - nAt) > kNoSeekBytes;
}

} // namespace seek_disk
